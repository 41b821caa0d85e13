# A queue round trip through libcolas, paired with a bare msgsnd/msgrcv pair.
target_link_libraries(bench_colas PRIVATE colas)
