target_link_libraries(bench_lectores PRIVATE qzsepa)
# Pdf runs the transfers viewer as a user does (our converter beside it).
add_dependencies(bench_lectores VisorTransferenciasSepa VuelcaInforme)
target_compile_definitions(bench_lectores PRIVATE QZ_VISOR_TRANSFERENCIAS="$<TARGET_FILE:VisorTransferenciasSepa>")
