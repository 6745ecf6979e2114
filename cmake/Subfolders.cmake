# Adds every folder below the current one that has a CMakeLists.txt, so a new tool, benchmark
# or test area needs no line elsewhere. Folders named in EXCEPT are left out.
function(tn_add_subfolders)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "EXCEPT")
  file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir IN LISTS dirs)
    get_filename_component(name ${dir} NAME)
    if(name IN_LIST arg_EXCEPT OR NOT EXISTS ${dir}/CMakeLists.txt)
      continue()
    endif()
    add_subdirectory(${dir})
  endforeach()
endfunction()
