# bench_peticiones: servidorqz answering 8 client processes at once against 1.
target_link_libraries(bench_peticiones PRIVATE quillexqz qzplatform colas)
add_dependencies(bench_peticiones servidorqz)
