# The update checker's test signs packages of its own with libcrypto.
find_package(OpenSSL REQUIRED)
target_link_libraries(tst_autoupdate PRIVATE OpenSSL::Crypto)
