# bench_estados: the ConsultaEstado program against the openssl command.
target_link_libraries(bench_estados PRIVATE quillexqz qzplatform)
target_compile_definitions(bench_estados PRIVATE QZ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(bench_estados ConsultaEstado)
# Its floor, a program of its own (no bench_ prefix: `make bench` runs it
# only through bench_estados).
add_executable(suelo_consulta_estado ${CMAKE_CURRENT_SOURCE_DIR}/suelo_consulta_estado.cpp)
target_link_libraries(suelo_consulta_estado PRIVATE qz_opciones OpenSSL::Crypto)
set_target_properties(suelo_consulta_estado PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_estados suelo_consulta_estado)
