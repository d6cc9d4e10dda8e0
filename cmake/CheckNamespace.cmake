# Fails when one of our libraries defines a global symbol outside our namespace: a program that embeds
# the library must be free to have its own Exception, TStream or FileExists. Symbols the compiler makes
# for our classes (vtables, type information, thunks) count as ours; entry points do not occur in
# libraries. Template code the compiler instantiates from the standard library is weak, so not counted.
#   cmake -DNM=<nm> -DCXXFILT=<c++filt> [-DUNDERSCORE=ON] -DLIBRARIES=<a;b;...> -P cmake/CheckNamespace.cmake
if(NOT NM OR NOT CXXFILT OR NOT LIBRARIES)
  message(FATAL_ERROR "NM, CXXFILT and LIBRARIES are needed")
endif()
set(filter_args)
if(UNDERSCORE)
  # 32-bit Windows puts an underscore before every C and C++ name.
  set(filter_args --strip-underscore)
endif()

set(faults)
foreach(library IN LISTS LIBRARIES)
  execute_process(COMMAND ${NM} -g --defined-only ${library}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} cannot read ${library}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${listing}")
  set(symbols "")
  foreach(line IN LISTS lines)
    # "<address> <type> <name>": strong definitions of code and data only.
    if(line MATCHES "^[0-9a-fA-F]+ [TDBRGS] (.+)$")
      string(APPEND symbols "${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  if(symbols STREQUAL "")
    continue()
  endif()
  get_filename_component(name "${library}" NAME)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/namespace-${name}.txt")
  file(WRITE "${list_file}" "${symbols}")
  execute_process(COMMAND ${CXXFILT} ${filter_args} INPUT_FILE "${list_file}" OUTPUT_VARIABLE demangled)
  file(REMOVE "${list_file}")
  string(REGEX MATCHALL "[^\n]+" names "${demangled}")
  foreach(symbol IN LISTS names)
    if(symbol MATCHES "^((vtable|typeinfo|typeinfo name|guard variable|VTT|non-virtual thunk|virtual thunk|covariant return thunk) (for|to) )?zandrel::")
      continue()
    endif()
    if(symbol MATCHES "^construction vtable for .* in zandrel::")
      continue()
    endif()
    # Templates of the standard library instantiated for our types: 32-bit Windows keeps them as
    # ordinary definitions in shared sections rather than weak ones.
    string(REGEX REPLACE "^(typeinfo name|typeinfo|vtable|guard variable|VTT) for " "" bare "${symbol}")
    if(bare MATCHES "^(std|__gnu_cxx)::" OR bare MATCHES "^[A-Za-z_][A-Za-z0-9_]* (std|__gnu_cxx)::")
      continue()
    endif()
    # The C library's inline functions that 32-bit Windows' headers define in every object using them.
    if(symbol MATCHES "^v?[sf]?n?printf[(]")
      continue()
    endif()
    # Names of ours written in assembly carry the namespace as a prefix; then the sanitizers' and the
    # compiler's own helpers, and the linker's references on 32-bit Windows.
    if(symbol MATCHES "^(_?zandrel_|__odr_asan|__asan|__ubsan|__sancov|__tsan|\\.refptr\\.|\\.weak\\.|__x86\\.|DW\\.ref\\.|_GLOBAL__)")
      continue()
    endif()
    list(APPEND faults "${name}: ${symbol}")
  endforeach()
endforeach()

if(faults)
  list(REMOVE_DUPLICATES faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Symbols outside namespace zandrel:\n  ${text}")
endif()
