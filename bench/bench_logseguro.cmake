# The secure log lives in the core library; the comparison runs openssl
# through the platform's process layer and recomputes the key with libcrypto.
target_link_libraries(bench_logseguro PRIVATE quillexqz qzplatform OpenSSL::Crypto)
target_include_directories(bench_logseguro PRIVATE ${CMAKE_SOURCE_DIR})
