// The failure classes of Ampliva. Every failure is an exception carrying its exact message
// text; the console program's single handler prints that text after "*ERROR* - ".
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace ampliva {

// Common base: carries the message text shown to the user.
class Exception : public std::exception {
public:
  explicit Exception(std::string Message) : Message_(std::move(Message)) {}
  const char* what() const noexcept override { return Message_.c_str(); }
  const std::string& Message() const noexcept { return Message_; }

private:
  std::string Message_;
};

// Wave format and file content.
class EWaveError : public Exception {
  using Exception::Exception;
};
// File access and existence, console writes.
class EInOutError : public Exception {
  using Exception::Exception;
};
// Number text that breaks the number grammar.
class EConvertError : public Exception {
  using Exception::Exception;
};
// Values out of range.
class ERangeError : public Exception {
  using Exception::Exception;
};

// The arithmetic guards of the data model, each with its fixed text.
class EIntOverflow : public Exception {
public:
  EIntOverflow() : Exception("Integer overflow") {}
};
class ERangeCheck : public ERangeError {
public:
  ERangeCheck() : ERangeError("Range check error") {}
};
class EDivByZero : public Exception {
public:
  EDivByZero() : Exception("Division by zero") {}
};
class EOutOfMemory : public Exception {
public:
  EOutOfMemory() : Exception("Out of memory") {}
};
class EInvalidOp : public Exception {
public:
  EInvalidOp() : Exception("Invalid floating point operation") {}
};
class EZeroDivide : public Exception {
public:
  EZeroDivide() : Exception("Floating point division by zero") {}
};
class EOverflow : public Exception {
public:
  EOverflow() : Exception("Floating point overflow") {}
};
// A failure that carries no message of its own (a thrown value of no exception class).
class EUnexpected : public Exception {
public:
  EUnexpected() : Exception("Unexpected failure") {}
};

} // namespace ampliva
