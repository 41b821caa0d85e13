# Someone else's command line held to the trust rule word by word, through
# the platform's process layer.
target_link_libraries(bench_palabras PRIVATE qzplatform)
target_include_directories(bench_palabras PRIVATE ${CMAKE_SOURCE_DIR})
