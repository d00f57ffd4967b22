// HTTPS when the service is given a certificate and its key.
#include "server_harness.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>

namespace kibbo::server::test {
namespace {

// A self-signed P-256 certificate for localhost, valid for an hour.
void writeSelfSigned(const std::string& certPath, const std::string& keyPath) {
    // The last argument names the curve. The caller gets a new key that this function owns until
    // the EVP_PKEY_free at its end.
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    ASSERT_NE(key, nullptr);
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Both times are offsets in seconds from now, so 0 and 3600 give the hour of validity.
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    // Issuer and subject are the same name, which makes the certificate self-signed. Signing has
    // to follow every setter, because the signature covers these fields and a later change would
    // invalidate it.
    X509_set_issuer_name(cert, name);
    ASSERT_GT(X509_sign(cert, key, EVP_sha256()), 0);
    FILE* keyFile = std::fopen(keyPath.c_str(), "w");
    FILE* certFile = std::fopen(certPath.c_str(), "w");
    ASSERT_TRUE(keyFile && certFile);
    // With no cipher given, the key is written unencrypted and can be loaded without a passphrase.
    PEM_write_PrivateKey(keyFile, key, nullptr, nullptr, 0, nullptr, nullptr);
    PEM_write_X509(certFile, cert);
    // Closing flushes the buffered PEM text, so both files are complete before the caller starts a
    // server on them.
    std::fclose(keyFile);
    std::fclose(certFile);
    X509_free(cert);
    EVP_PKEY_free(key);
}

TEST(Tls, ServesTheEnvelopeOverHttpsOnly) {
    const auto folder = std::filesystem::temp_directory_path();
    const std::string cert = (folder / ("kibbo-tls-" + testUuid() + ".pem")).string();
    const std::string key = cert + ".key";
    writeSelfSigned(cert, key);
    ServerHarness server(Backend::kSqlite, ServiceOptions{cert, key, 4, "", ""});

    httplib::SSLClient tls("127.0.0.1", server.port());
    // A self-signed certificate chains to no trusted root, so verification would end the handshake
    // before any request was sent.
    tls.enable_server_certificate_verification(false);
    auto reply = tls.Post("/api/kibbo/sms/send", R"({"phone":"13800138000"})", "application/json");
    ASSERT_TRUE(reply) << httplib::to_string(reply.error());
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(nlohmann::json::parse(reply->body)["code"], 0);

    httplib::Client plain("127.0.0.1", server.port());
    auto refused =
        plain.Post("/api/kibbo/sms/send", R"({"phone":"13900139000"})", "application/json");
    // An empty result (no HTTP answer at all) and an answer other than 200 both count as refused.
    EXPECT_TRUE(!refused || refused->status != 200) << "plain HTTP on the HTTPS port";
    std::filesystem::remove(cert);
    std::filesystem::remove(key);
}

TEST(Tls, MissingKeyIsReportedNotServedInTheClear) {
    ManualClock clock(0);
    FileSmsSender sms((std::filesystem::temp_directory_path() / "kibbo-unused-sms.log").string());
    Database db(DatabaseUrl{Dialect::kSqlite, ":memory:"}, 1);
    Service service(db, clock, sms,
                    ServiceOptions{"/nonexistent/cert.pem", "/nonexistent/key.pem", 1, "", ""});
    EXPECT_FALSE(service.valid());
}

}  // namespace
}  // namespace kibbo::server::test
