// The failure classes of the front end. A refused field value travels as an exception to the
// focus-move filter, which shows its message in the application's standard error box.
#pragma once

#include <QString>
#include <exception>
#include <string>

namespace ampwin {

class Exception : public std::exception {
public:
  explicit Exception(const QString& Message) : Message_(Message), Utf8_(Message.toStdString()) {}
  const char* what() const noexcept override { return Utf8_.c_str(); }
  const QString& Message() const noexcept { return Message_; }

private:
  QString Message_;
  std::string Utf8_;
};

// Number text that breaks the number grammar.
class EConvertError : public Exception {
  using Exception::Exception;
};
// Values out of range.
class ERangeError : public Exception {
  using Exception::Exception;
};

} // namespace ampwin
