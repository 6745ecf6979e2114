# Lays out the release folder and packs it. Run by the "release" target with
#   -DEXE=<TnUpdater.exe> -DSTRIP=<strip> -DSRC=<packaging folder> -DOUT=<build folder>
#   -DNAME=<TnUpdater-version-win32>
set(stage ${OUT}/${NAME})
file(REMOVE_RECURSE ${stage} ${OUT}/${NAME}.zip)
file(MAKE_DIRECTORY ${stage}/Update)
file(COPY ${EXE} DESTINATION ${stage})
if(STRIP)
  # The debug information stays in the build folder's copy.
  execute_process(COMMAND ${STRIP} --strip-all ${stage}/TnUpdater.exe RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "strip failed")
  endif()
endif()
# Windows line ends in the files a person opens with Notepad.
foreach(text TnUpdater.ini README-release.md)
  file(READ ${SRC}/${text} content)
  string(REPLACE "\n" "\r\n" content "${content}")
  file(WRITE ${stage}/${text} "${content}")
endforeach()
file(READ ${SRC}/Update-placeholder.txt content)
string(REPLACE "\n" "\r\n" content "${content}")
file(WRITE ${stage}/Update/README.txt "${content}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT}/${NAME}.zip --format=zip ${NAME}
                WORKING_DIRECTORY ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zip failed")
endif()
message(STATUS "Release: ${OUT}/${NAME}.zip")
