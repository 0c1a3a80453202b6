# What the skip gate's checks count as a refusal: a failed status with the
# refusal's mark in the output. Fails the check when that is not what the
# case expects.
#   expect_refusal(NAME OUTPUT STATUS MARK REFUSED)
function(expect_refusal name out status mark refused)
  string(FIND "${out}" "${mark}" found)
  if(refused)
    if(status EQUAL 0 OR found EQUAL -1)
      message(SEND_ERROR "${name}: not refused (status ${status}):\n${out}")
    endif()
  elseif(NOT status EQUAL 0 OR NOT found EQUAL -1)
    message(SEND_ERROR "${name}: refused (status ${status}):\n${out}")
  endif()
endfunction()
