/*
 * Checks which addresses UrlOpener accepts and what it logs when it refuses one. Recording and the
 * list of opened addresses belong to UrlOpener as a whole, not to a fixture object, so the fixture
 * switches recording on and empties the list before each test, and undoes both afterwards.
 */
#include "platform/io/url_opener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/log.h"

namespace platform {
namespace {

// Every test records: nothing here may start a browser.
class UrlOpenerTest : public testing::Test {
 protected:
  UrlOpenerTest() {
    UrlOpener::SetRecording(true);
    UrlOpener::ClearOpenedAddresses();
  }
  ~UrlOpenerTest() override {
    UrlOpener::SetRecording(false);
    UrlOpener::ClearOpenedAddresses();
  }
};

TEST_F(UrlOpenerTest, RecordsWebAddressesInsteadOfOpeningThem) {
  EXPECT_TRUE(UrlOpener::Open("https://dronesim.example/store"));
  EXPECT_TRUE(UrlOpener::Open("HTTP://Example.org/a?b=c#d"));
  EXPECT_EQ(UrlOpener::OpenedAddresses(),
            (std::vector<std::string>{"https://dronesim.example/store", "HTTP://Example.org/a?b=c#d"}));
  UrlOpener::ClearOpenedAddresses();
  EXPECT_TRUE(UrlOpener::OpenedAddresses().empty());
}

TEST_F(UrlOpenerTest, RefusesAnythingButAnHttpOrHttpsAddressWithAHost) {
  const std::string refused[] = {
      "",    "dronesim.example/store", "file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/x",
      "https://", "https:///path",     "https://exa mple.org", "https://example.org/\n", std::string("https://a\0b", 11),
      "market://details?id=x"};
  for (const std::string& address : refused) {
    SCOPED_TRACE(address);
    // A fresh capture for each address: the single line expected below covers Acceptable and Open
    // together.
    LogCapture log;
    EXPECT_FALSE(UrlOpener::Acceptable(address));
    EXPECT_FALSE(UrlOpener::Open(address));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Warning);
    // Control characters are written out, so the address cannot forge log lines.
    EXPECT_EQ(log.Lines()[0].text.find_first_of(std::string("\n\0", 2)), std::string::npos);
  }
  LogCapture log;
  UrlOpener::Open("https://example.org/\nfake line");
  // The newline, byte 0x0a, must appear as the four characters \x0a.
  EXPECT_NE(log.Lines().at(0).text.find("https://example.org/\\x0afake line"), std::string::npos);
  EXPECT_TRUE(UrlOpener::OpenedAddresses().empty());
}

}  // namespace
}  // namespace platform
