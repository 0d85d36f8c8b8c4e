# Writes the list of the program's symbols the PDF module calls: the names it
# leaves undefined without a library version (those of the system libraries
# carry one). The executables export just these (--dynamic-list), so that
# their dynamic symbol table stays small and the loader's lookups at start
# do not walk a table of every function of the program.
# It also writes a source for the program's side that takes the address of
# each of them: an executable that links the passage to the module then
# links the code of every symbol the module will ask for, instead of leaving
# out an unreferenced one and failing only when the module is opened.
#   cmake -DNM=<nm> -DMODULO=<module> -DUSCITA=<list> -DRIFERIMENTI=<source> -P SimboliModulo.cmake
execute_process(COMMAND ${NM} -D --undefined-only ${MODULO}
                OUTPUT_VARIABLE righe RESULT_VARIABLE esito)
if(NOT esito EQUAL 0)
  message(FATAL_ERROR "${NM} non ha letto ${MODULO}")
endif()
string(REPLACE "\n" ";" righe "${righe}")
set(testo "{\n")
set(dichiarazioni "")
set(indirizzi "")
set(n 0)
foreach(riga IN LISTS righe)
  string(STRIP "${riga}" riga)
  string(REGEX REPLACE "^[a-zA-Z] +" "" nome "${riga}")
  if(nome STREQUAL "" OR nome MATCHES "@" OR nome MATCHES "^_ITM_|^__gmon_start__$")
    continue()
  endif()
  string(APPEND testo "  ${nome};\n")
  string(APPEND dichiarazioni "extern char iva_simbolo_${n} __asm__(\"${nome}\");\n")
  string(APPEND indirizzi "    &iva_simbolo_${n},\n")
  math(EXPR n "${n} + 1")
endforeach()
string(APPEND testo "};\n")
string(CONCAT sorgente "// Written by the build from the PDF module's undefined symbols.\n"
             "extern \"C\" {\n${dichiarazioni}"
             "extern const void* const iva_pdf_riferimenti_modulo[];\n"
             "const void* const iva_pdf_riferimenti_modulo[] = {\n${indirizzi}    nullptr};\n}\n")
if(EXISTS ${RIFERIMENTI})
  file(READ ${RIFERIMENTI} vecchia)
else()
  set(vecchia "")
endif()
if(NOT vecchia STREQUAL sorgente)
  file(WRITE ${RIFERIMENTI} "${sorgente}")
endif()
# Rewritten only when it changes: the executables relink when it does.
if(EXISTS ${USCITA})
  file(READ ${USCITA} vecchio)
  if(vecchio STREQUAL testo)
    return()
  endif()
endif()
file(WRITE ${USCITA} "${testo}")
