#include "main/app_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <regex>
#include <set>
#include <string>

#include "shell/embedded_files.h"
#include "shell/file_provider.h"

namespace quorvel {
namespace {

TEST(AppContext, CarriesTheIdentityPolicyAndGrants) {
  const AppContext context = build_app_context();
  EXPECT_EQ(context.shell.product_name, "Quorvel");
  EXPECT_EQ(context.shell.identifier, "com.quorvel.desktop");
  EXPECT_EQ(context.shell.version, "0.2.1");
  const std::string& policy = context.shell.content_security_policy;
  // Pages reach the native side through WebKit's message handler only: no
  // fetch may leave the program's own origin.
  EXPECT_EQ(policy,
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
            "font-src 'self' data:; connect-src 'self'");

  // The overlay may only listen and report its first pill painted; it cannot
  // close, move or query the app.
  const shell::Grants grants = window_grants();
  EXPECT_EQ(grants.size(), 2u);
  EXPECT_EQ(grants.at("main").size(), 9u);
  EXPECT_TRUE(grants.at("main").contains("plugin:window|drawn"));
  EXPECT_TRUE(grants.at("main").contains("plugin:window|painted"));
  EXPECT_EQ(grants.at("overlay"),
            (std::set<std::string>{"plugin:event|listen", "plugin:event|unlisten",
                                   "plugin:window|painted"}));

  ASSERT_EQ(context.shell.windows.size(), 1u);
  const shell::WindowOptions& main = context.shell.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.page, "index.html");
  EXPECT_EQ(main.title, "Quorvel");
  EXPECT_EQ((std::array{main.width, main.height, main.min_width, main.min_height}),
            (std::array{420, 680, 380, 600}));
  EXPECT_FALSE(main.visible);
  EXPECT_TRUE(main.show_when_painted);  // never mapped empty
  EXPECT_FALSE(main.decorated);
  EXPECT_FALSE(context.window_icon_png.empty());
  EXPECT_EQ(context.update_public_key.size(), 152u);
}

TEST(AppContext, ServesTheThirtySixFrontEndFilesByExactKey) {
  const shell::FileProvider& files = *build_app_context().files;
  const auto keys = files.keys();
  EXPECT_EQ(keys.size(), 36u);
  const std::regex shape(
      R"(/(index|overlay)\.html|/assets/(main|overlay|format|cities)-[^/]+\.js|)"
      R"(/assets/(format|main|overlay)-[^/]+\.css|/assets/cities-[^/]+\.json|)"
      // The screens loaded when first opened.
      R"(/assets/(CalendarView|SettingsView|CatchUpDialog)-[^/]+\.(js|css)|)"
      // The message bundles, each loaded when its language comes into force.
      R"(/assets/(en|fr|ar|ur|fa|tr|id|ms|bn|de|es|ru)-[^/]+\.js|)"
      R"(/assets/readex-pro-(arabic|latin|latin-ext|vietnamese)-wght-normal-[^/]+\.woff2|)"
      // One face of its own script each for Persian, Urdu, Bengali and Russian.
      R"(/assets/(vazirmatn-arabic|noto-sans-arabic-arabic|noto-sans-bengali-bengali|)"
      R"(noto-sans-cyrillic)-wght-normal-[^/]+\.woff2)");
  for (const auto& key : keys) EXPECT_TRUE(std::regex_match(key, shape)) << key;

  const auto index = files.get("/index.html");
  ASSERT_TRUE(index.has_value());
  EXPECT_NE(index->find("<title>Quorvel</title>"), std::string::npos);
  EXPECT_NE(index->find(R"(<div id="app"></div>)"), std::string::npos);
  // The engine would fetch a preloaded module a second time.
  EXPECT_EQ(index->find("modulepreload"), std::string::npos);
  const auto overlay = files.get("/overlay.html");
  ASSERT_TRUE(overlay.has_value());
  EXPECT_NE(overlay->find("<title>Quorvel overlay</title>"), std::string::npos);

  for (const char* missing : {"index.html", "/index.html/", "/INDEX.HTML", "/", "", "/assets/"}) {
    EXPECT_FALSE(files.get(missing).has_value()) << missing;
  }
  EXPECT_TRUE(files.global_script_hashes().empty());
  EXPECT_TRUE(files.page_script_hashes("/index.html").empty());
}

TEST(FileProvider, AStreamThatDoesNotDecompressGivesNothing) {
  static constexpr std::array<shell::EmbeddedFile, 3> kTable = {{
      {"/plain.txt", "plain", false},
      {"/broken.js", "\x1b\x7f not brotli", true},
      {"/empty.js", "", true},
  }};
  const shell::FileProvider files(kTable);
  EXPECT_EQ(files.get("/plain.txt"), "plain");
  EXPECT_FALSE(files.get("/broken.js").has_value());
  EXPECT_FALSE(files.get("/empty.js").has_value());
}

}  // namespace
}  // namespace quorvel
