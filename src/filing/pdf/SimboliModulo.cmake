# Writes the list of the program's symbols the PDF module calls: the names it
# leaves undefined without a library version (those of the system libraries
# carry one). The executables export just these (--dynamic-list), so that
# their dynamic symbol table stays small and the loader's lookups at start
# do not walk a table of every function of the program.
#   cmake -DNM=<nm> -DMODULO=<module> -DUSCITA=<list> -P SimboliModulo.cmake
execute_process(COMMAND ${NM} -D --undefined-only ${MODULO}
                OUTPUT_VARIABLE righe RESULT_VARIABLE esito)
if(NOT esito EQUAL 0)
  message(FATAL_ERROR "${NM} non ha letto ${MODULO}")
endif()
string(REPLACE "\n" ";" righe "${righe}")
set(testo "{\n")
foreach(riga IN LISTS righe)
  string(STRIP "${riga}" riga)
  string(REGEX REPLACE "^[a-zA-Z] +" "" nome "${riga}")
  if(nome STREQUAL "" OR nome MATCHES "@" OR nome MATCHES "^_ITM_|^__gmon_start__$")
    continue()
  endif()
  string(APPEND testo "  ${nome};\n")
endforeach()
string(APPEND testo "};\n")
# Rewritten only when it changes: the executables relink when it does.
if(EXISTS ${USCITA})
  file(READ ${USCITA} vecchio)
  if(vecchio STREQUAL testo)
    return()
  endif()
endif()
file(WRITE ${USCITA} "${testo}")
