# bench_arranque_admin: AdminQZ's start (view built, tree filled) on two
# large profile stores.
target_link_libraries(bench_arranque_admin PRIVATE adminqz quillexqz)
