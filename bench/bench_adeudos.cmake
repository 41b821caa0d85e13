target_link_libraries(bench_adeudos PRIVATE qzsepa)
# Pdf runs the presentations viewer as a user does (our converter beside it).
add_dependencies(bench_adeudos VisorAdeudosSepaPres VuelcaInforme)
target_compile_definitions(bench_adeudos PRIVATE QZ_VISOR_PRES="$<TARGET_FILE:VisorAdeudosSepaPres>"
                                                QZ_CONVERTIDOR="$<TARGET_FILE:VuelcaInforme>")
