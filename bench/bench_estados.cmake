# bench_estados: the ConsultaEstado program against the openssl command.
target_link_libraries(bench_estados PRIVATE quillexqz qzplatform)
target_compile_definitions(bench_estados PRIVATE QZ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(bench_estados ConsultaEstado)
