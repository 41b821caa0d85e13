# bench_ficheros_a_firmar: UserQZ's "Ficheros a firmar" list against the
# workflow's FicherosDisponibles on the same files.
target_link_libraries(bench_ficheros_a_firmar PRIVATE userqz quillexqz qzplatform)
target_compile_definitions(bench_ficheros_a_firmar PRIVATE QZ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
set_target_properties(bench_ficheros_a_firmar PROPERTIES AUTOMOC ON)
