# The codec in memory, and the CompactaFichero program run beside compress and gzip.
target_link_libraries(bench_compacta PRIVATE qzlzw qzplatform)
add_dependencies(bench_compacta CompactaFichero)
target_compile_definitions(bench_compacta PRIVATE QZ_COMPACTA="$<TARGET_FILE:CompactaFichero>")
