/*
 * Builds the record that a conversion throws out of execute, putting static fallback texts in
 * place of an empty message or a null file name, and hands its parts back unchanged.
 */
#include <tavik/execution_monitor.hpp>

namespace tavik {
namespace {

constexpr char unknown_location[] = "unknown location";
constexpr char default_message[] = "uncaught exception, system error or abort requested";

}  // namespace

execution_exception::location::location(char const* file_name, unsigned int line_num,
                                        char const* function_name)
    : file(file_name ? file_name : unknown_location), line(line_num), function(function_name) {}

// The length is given as sizeof less one to leave the closing NUL out of the message.
execution_exception::execution_exception(error_code code, unit_test::const_string message,
                                         location const& where)
    : code_(code),
      message_(message.empty()
                   ? unit_test::const_string(default_message, sizeof default_message - 1)
                   : message),
      location_(where) {}

execution_exception::error_code execution_exception::code() const { return code_; }

unit_test::const_string execution_exception::what() const { return message_; }

execution_exception::location const& execution_exception::where() const { return location_; }

}  // namespace tavik
