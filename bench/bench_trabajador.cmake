# bench_trabajador: the server's worker cycles; an unchanged cycle against
# the tenth cycle that checks everything again.
target_link_libraries(bench_trabajador PRIVATE qzservidor quillexqz qzplatform)
target_compile_definitions(bench_trabajador PRIVATE QZ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
