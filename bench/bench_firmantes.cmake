# bench_firmantes: the workflow's signer listing against the openssl command.
target_link_libraries(bench_firmantes PRIVATE quillexqz qzplatform)
target_compile_definitions(bench_firmantes PRIVATE QZ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
