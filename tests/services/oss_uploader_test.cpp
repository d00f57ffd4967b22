/*
 * Checks the upload of a photo as a multipart/form-data POST, first in its pieces and then as a
 * whole. The first tests fix the bytes of the body, the boundary and the reading of tickets. The
 * fixture then uploads through a FakeHttpTransport with a fixed random number and clock, so the
 * complete request is known in advance. Its tests answer the recorded request, fail it or leave it
 * hanging, and run the loop before reading the future.
 */
#include "services/oss_uploader.h"

#include "core/async/manual_loop.h"
#include "core/log.h"
#include "services/fake_http_transport.h"

#include <gtest/gtest.h>

namespace kibbo {
namespace {

using namespace std::chrono_literals;

TEST(MultipartUploadTest, BodyIsTheFieldsThenThePhotoByteForByte) {
    const std::string jpeg("\xFF\xD8\xFF\x00\r\n--x\xFF\xD9", 10);
    // The photo contains a zero byte and a line break followed by two dashes, the way a boundary
    // line begins, and must pass through unescaped. The field names and values keep their UTF-8
    // bytes, and an empty value still takes up its own line.
    const std::string body = multipartBody(
        "kibbo42", {{"key", "custom/7/ab.jpg"}, {"名字", "团子"}, {"empty", ""}}, jpeg);
    const std::string expected =
        "--kibbo42\r\n"
        "Content-Disposition: form-data; name=\"key\"\r\n"
        "\r\n"
        "custom/7/ab.jpg\r\n"
        "--kibbo42\r\n"
        "Content-Disposition: form-data; name=\"名字\"\r\n"
        "\r\n"
        "团子\r\n"
        "--kibbo42\r\n"
        "Content-Disposition: form-data; name=\"empty\"\r\n"
        "\r\n"
        "\r\n"
        "--kibbo42\r\n"
        "Content-Disposition: form-data; name=\"file\"; filename=\"photo.jpg\"\r\n"
        "Content-Type: image/jpeg\r\n"
        "\r\n" +
        jpeg +
        "\r\n"
        "--kibbo42--\r\n";
    EXPECT_EQ(body, expected);
    EXPECT_EQ(multipartContentType("kibbo42"), "multipart/form-data; boundary=kibbo42");
}

TEST(MultipartUploadTest, BoundaryIsARandom32BitNumberAndTheMicroseconds) {
    // 32 bits of ones are 4294967295, followed directly by the microseconds. The next case, 0 and
    // 5, shows that there is neither padding nor a separator.
    EXPECT_EQ(multipartBoundary([] { return 0xFFFFFFFFFFFFFFFFull; }, 1700000000123456),
              "kibbo42949672951700000000123456");
    EXPECT_EQ(multipartBoundary([] { return 0ull; }, 5), "kibbo05");
}

TEST(MultipartUploadTest, TicketsKeepTheirFieldOrderAndMalformedOnesAreDropped) {
    Json good = *parseJson(
        R"({"key":"k1","url":"http://oss.test/up","fields":{"z":"1","a":2,"m":{"x":true}}})");
    std::optional<UploadTicket> t = UploadTicket::fromJson(good);
    ASSERT_TRUE(t);
    // The order is that of the ticket, z before a, not sorted. Values that are not text become
    // their JSON text: 2 turns into "2", and the object keeps its braces.
    EXPECT_EQ(t->fields, (std::vector<std::pair<std::string, std::string>>{
                             {"z", "1"}, {"a", "2"}, {"m", R"({"x":true})"}}));
    // In turn: not an object, no key, no url, fields as an array, and a key that is a number.
    for (const char* bad :
         {R"([1])", R"({"url":"u","fields":{}})", R"({"key":"k","fields":{}})",
          R"({"key":"k","url":"u","fields":[]})", R"({"key":1,"url":"u","fields":{}})"}) {
        EXPECT_FALSE(UploadTicket::fromJson(*parseJson(bad))) << bad;
    }
}

class OssUploaderTest : public testing::Test {
  protected:
    ManualLoop loop;
    LogCapture log;
    test::FakeHttpTransport transport;
    // Random number 7 and clock 99 give the boundary kibbo799 that the tests expect.
    OssUploader uploader{transport, [] { return 7ull; }, [] { return std::int64_t{99}; }};
    UploadTicket ticket{"custom/7/ab.jpg", "http://oss.test/up", {{"key", "custom/7/ab.jpg"}}};
};

TEST_F(OssUploaderTest, PostsTheFormAndMapsTheStatus) {
    struct Case {
        int status;   // 0: no answer at all
        int failure;  // 0: success
    };
    // 204 succeeds like 200, 403 and 500 become the status of the failure, and a broken connection
    // is reported as -1.
    for (Case c : {Case{200, 0}, Case{204, 0}, Case{403, 403}, Case{500, 500}, Case{0, -1}}) {
        // Emptied in each round so that index 0 is this round's request.
        transport.sent.clear();
        Future<void> done = uploader.upload(ticket, "JPEG");
        // The loop has not run yet, so upload() has to send before it returns.
        ASSERT_EQ(transport.sent.size(), 1u);
        const HttpRequest& r = transport.sent[0].request;
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.url, "http://oss.test/up");
        EXPECT_EQ(transport.header(0, "Content-Type"), "multipart/form-data; boundary=kibbo799");
        EXPECT_EQ(r.body, multipartBody("kibbo799", ticket.fields, "JPEG"));
        if (c.status == 0) {
            transport.fail(0, "connection refused");
        } else {
            transport.reply(0, c.status, "ignored");
        }
        loop.runUntilIdle();
        ASSERT_TRUE(done.isReady());
        if (c.failure == 0) {
            EXPECT_FALSE(done.hasError()) << c.status;
        } else {
            // Caught by hand instead of with EXPECT_THROW, so that the status and the text can be
            // checked too.
            try {
                done.value();
                ADD_FAILURE() << "no failure for " << c.status;
            } catch (const OssUploadFailed& e) {
                EXPECT_EQ(e.status(), c.failure);
                EXPECT_EQ(std::string(e.what()),
                          "OssUploadFailed(" + std::to_string(c.failure) + ")");
            }
        }
    }
}

TEST_F(OssUploaderTest, AnUploadWithoutAnswerFailsAfterAMinute) {
    Future<void> done = uploader.upload(ticket, "JPEG");
    // The request is never answered: at 59 s the upload is still open, and at 60 s the time limit
    // ends it with the same exception type as a bad status.
    loop.advance(59s);
    EXPECT_FALSE(done.isReady());
    loop.advance(1s);
    ASSERT_TRUE(done.isReady());
    EXPECT_THROW(done.value(), OssUploadFailed);
}

}  // namespace
}  // namespace kibbo
