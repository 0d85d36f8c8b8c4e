# Writes the SHA-1 of a shipped data file (hexadecimal, lower case) beside it,
# so that the program can compare the file with the installed table without
# reading it: cmake -DFILE=<data file> -DIMPRONTA=<output> -P ImprontaFile.cmake
file(SHA1 "${FILE}" impronta)
file(WRITE "${IMPRONTA}" "${impronta}")
