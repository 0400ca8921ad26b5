# The commit a build is made from, for the programs' --version: what `git describe` names it
# ("716a29d5e1f2", "716a29d5e1f2-dirty" with changes not committed, or a tag), read when the build
# is configured. Sources that are not a git checkout of their own (an unpacked source archive, even
# one inside another checkout) or a machine without git give "unknown".
#
# t16_build_commit(<source folder> <result variable>)
# Also runs as a script: cmake -DT16_SOURCE=<folder> -P BuildCommit.cmake prints "commit <name>".
function(t16_build_commit source result)
  set(_commit unknown)
  find_program(T16_GIT_PROGRAM git)
  if(T16_GIT_PROGRAM)
    execute_process(COMMAND ${T16_GIT_PROGRAM} -C ${source} rev-parse --show-toplevel
                    OUTPUT_VARIABLE _top ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc)
    if(_rc EQUAL 0)
      file(REAL_PATH "${_top}" _top)
      file(REAL_PATH "${source}" _source)
    endif()
    if(_rc EQUAL 0 AND _top STREQUAL _source)
      execute_process(COMMAND ${T16_GIT_PROGRAM} -C ${source} describe --always --dirty --tags --abbrev=12
                      OUTPUT_VARIABLE _described ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc)
      if(_rc EQUAL 0 AND NOT _described STREQUAL "")
        set(_commit ${_described})
      endif()
    endif()
  endif()
  set(${result} ${_commit} PARENT_SCOPE)
endfunction()

# A new commit configures the build again, so that --version follows it.
function(t16_build_commit_watch source)
  if(T16_GIT_PROGRAM)
    execute_process(COMMAND ${T16_GIT_PROGRAM} -C ${source} rev-parse --absolute-git-dir
                    OUTPUT_VARIABLE _git_dir ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc)
    if(_rc EQUAL 0 AND EXISTS "${_git_dir}/logs/HEAD")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_git_dir}/logs/HEAD")
    endif()
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED T16_SOURCE)
  t16_build_commit("${T16_SOURCE}" _commit)
  message("commit ${_commit}")
endif()
