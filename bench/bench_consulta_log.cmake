# The log query dialog of the Qt kit, run offscreen, against the log layer's
# read alone.
target_link_libraries(bench_consulta_log PRIVATE qzui quillexqz)
target_include_directories(bench_consulta_log PRIVATE ${CMAKE_SOURCE_DIR})
