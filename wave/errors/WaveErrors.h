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
// File access and existence, console writes. Besides its fixed text it may tell which file
// failed, the system's error (errno) and a reason of the engine's own in plain words, from which
// the runs that have no fixed text word their messages.
class EInOutError : public Exception {
public:
  enum TSide { Unknown, Input, Output };
  explicit EInOutError(std::string Message, TSide Side = Unknown, int SystemError = 0,
                       std::string Reason = {})
      : Exception(std::move(Message)), Side_(Side), SystemError_(SystemError),
        Reason_(std::move(Reason)) {}
  TSide Side() const noexcept { return Side_; }
  int SystemError() const noexcept { return SystemError_; }
  const std::string& Reason() const noexcept { return Reason_; }

private:
  TSide Side_;
  int SystemError_;
  std::string Reason_;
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
