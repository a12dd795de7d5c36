# Archives stock Lua's objects with each symbol that they define renamed
# stock_NAME, so that they link beside the program's Lua, which defines the
# same names:
#   cmake -DAR=... -DNM=... -DOBJCOPY=... -DOUT=lib.a -DOBJECTS=a.o;b.o -P Rename.cmake
set(plain ${OUT}.plain.a)
file(REMOVE ${plain} ${OUT})
execute_process(COMMAND ${AR} qc ${plain} ${OBJECTS} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not archive stock Lua's objects")
endif()
execute_process(COMMAND ${NM} --defined-only --extern-only --format=posix ${plain}
                OUTPUT_VARIABLE listed RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not list stock Lua's symbols")
endif()
string(REGEX MATCHALL "(^|\n)[A-Za-z_][A-Za-z0-9_.]* [A-TV-Z] " symbols "${listed}")
set(map "")
foreach(symbol IN LISTS symbols)
  string(REGEX REPLACE "^\n?([A-Za-z_][A-Za-z0-9_.]*) .*" "\\1" name "${symbol}")
  string(APPEND map "${name} stock_${name}\n")
endforeach()
list(REMOVE_DUPLICATES map)
file(WRITE ${OUT}.symbols "${map}")
execute_process(COMMAND ${OBJCOPY} --redefine-syms=${OUT}.symbols ${plain} ${OUT}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not rename stock Lua's symbols")
endif()
