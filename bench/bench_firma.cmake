# bench_firma: QUILLEXKR against the openssl command on the same files.
target_link_libraries(bench_firma PRIVATE QUILLEXKR qzplatform)
target_compile_definitions(bench_firma PRIVATE QZ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
