// The message of what an action raises, for tests of failures by their exact text.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace ampliva::test {

// The what() text of the exception that Action raises; empty when it raises none.
inline std::string RaisedMessage(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const std::exception& Error) {
    return Error.what();
  }
  return "";
}

} // namespace ampliva::test
