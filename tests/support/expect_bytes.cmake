# Output compared byte for byte, for the scripts that run test programs:
# expect(what expected actual_hex) is an error of ${CASE} when the output,
# read as hex, differs from the expected text; the message shows both with
# their CRs and LFs spelled out. Texts travel as hex: file(READ) without HEX
# would drop CRs.
function(shown hex out)
  string(LENGTH "${hex}" length)
  set(text "")
  if(length GREATER 0)
    math(EXPR last "${length} - 2")
    foreach(i RANGE 0 ${last} 2)
      string(SUBSTRING "${hex}" ${i} 2 byte)
      if(byte STREQUAL "0d")
        string(APPEND text "\\r")
      elseif(byte STREQUAL "0a")
        string(APPEND text "\\n")
      else()
        math(EXPR code "0x${byte}")
        string(ASCII ${code} char)
        string(APPEND text "${char}")
      endif()
    endforeach()
  endif()
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

function(expect what expected actual_hex)
  string(HEX "${expected}" expected_hex)
  if(NOT actual_hex STREQUAL expected_hex)
    shown("${expected_hex}" e)
    shown("${actual_hex}" a)
    message(SEND_ERROR "${CASE}: ${what}\n  expected ${e}\n  actual   ${a}")
  endif()
endfunction()
