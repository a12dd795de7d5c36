# A copy of a Windows program for DXVK, the second Direct3D 9 that the tests
# and the benchmarks run on. The tools put DXVK's d3d9.dll in the folder
# that tools/paths.env names, and Wine loads it for the programs beside it.
#
#   copy_beside_dxvk(TARGET)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../tools/paths.env _dxvk_line REGEX "^DXVK=")
string(REPLACE "DXVK=" "" MYGAME_DXVK_FOLDER "${_dxvk_line}")

function(copy_beside_dxvk target)
  if(NOT MINGW)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/${MYGAME_DXVK_FOLDER}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}>
            ${CMAKE_BINARY_DIR}/${MYGAME_DXVK_FOLDER}/)
endfunction()
