// Avatar textures on the person pins, with a real GL context: each user's avatar is loaded once
// and worn by every pin of that person.
#include <FreeImage.h>

#include <string>
#include <vector>

#include "net/github.h"
#include "render/glut.h"
#include "support/gl_fixture.h"
#include "tests/net/github_util.h"

namespace {

// The bytes of a small PNG of one colour.
std::string pngOf(unsigned char r, unsigned char g, unsigned char b, const std::string& path) {
  FIBITMAP* image = FreeImage_Allocate(8, 8, 24);
  RGBQUAD colour = {b, g, r, 0};
  for (unsigned y = 0; y < 8; y++)
    for (unsigned x = 0; x < 8; x++) FreeImage_SetPixelColor(image, x, y, &colour);
  bool saved = FreeImage_Save(FIF_PNG, image, path.c_str(), 0);
  FreeImage_Unload(image);
  return saved ? npTestReadFile(path) : std::string();
}

class GithubAvatars : public NPgithubTestOn<QaroGLTest> {
 protected:
  void SetUp() override {
    NPgithubTestOn<QaroGLTest>::SetUp();
    if (HasFatalFailure()) return;
    npClaimGLThread();
  }
};

TEST_F(GithubAvatars, EachAvatarIsLoadedOnceAndWornByEveryPinOfItsPerson) {
  std::string alice = pngOf(200, 10, 10, folder_.file("a.png"));
  std::string bob = pngOf(10, 10, 200, folder_.file("b.png"));
  ASSERT_FALSE(alice.empty());
  server_.answer("/avatars/alice?v=4", alice);
  server_.answer("/avatars/bob?v=4", bob);
  // carol's avatar is no picture: her pins keep their default texture
  server_.answer("/avatars/carol?v=4", "not a picture");
  std::vector<NPtestIssue> all(4);
  all[0].login = "alice";
  all[0].assignee = "bob";
  all[1].login = "alice";
  all[2].login = "carol";
  all[2].assignee = "alice";
  all[3].login = "carol";
  servePages(all);
  int textures = data_->io.gl.textures.textureCount;
  fetch();

  NPgithub* g = github();
  ASSERT_EQ(g->userCount, 3);
  EXPECT_NE(g->users[0].textureId, 0);
  EXPECT_NE(g->users[1].textureId, 0);
  EXPECT_NE(g->users[0].textureId, g->users[1].textureId);
  EXPECT_EQ(g->users[2].textureId, 0);
  EXPECT_EQ(data_->io.gl.textures.textureCount, textures + 2);  // one load per avatar

  auto opener = [&](int i) { return issue(i)->rootNode->children[0]; };
  auto assigned = [&](int i) { return issue(i)->rootNode->children[1]; };
  EXPECT_EQ(opener(0)->texture_id, g->users[0].textureId);
  EXPECT_EQ(opener(1)->texture_id, g->users[0].textureId);
  EXPECT_EQ(assigned(0)->texture_id, g->users[1].textureId);
  EXPECT_EQ(assigned(2)->texture_id, g->users[0].textureId);
  NPnode* plain = npNodeNew(kNodePin, nullptr, data_);
  EXPECT_EQ(opener(2)->texture_id, plain->texture_id);
  EXPECT_EQ(assigned(1)->texture_id, plain->texture_id);  // no assignee: no avatar
  EXPECT_EQ(opener(3)->texture_id, plain->texture_id);
  auto unreadable = [&] {
    std::string text = out_->text();
    int n = 0;
    for (size_t at = text.find("err 4332"); at != std::string::npos; at = text.find("err 4332", at + 1)) n++;
    return n;
  };
  EXPECT_EQ(unreadable(), 1);  // tried once, not once per pin

  // a second fetch reuses the textures it already has
  fetch();
  EXPECT_EQ(data_->io.gl.textures.textureCount, textures + 2);
  EXPECT_EQ(unreadable(), 2);  // downloaded again, tried again
  EXPECT_EQ(issue(1)->rootNode->children[0]->texture_id, g->users[0].textureId);
}

}  // namespace
