// Textures from image files: the start-up search and its order, the upload of every row at the
// image's own pitch, images that do not read whole, and folder links.
#include <thread>

#include "image_util.h"
#include "render_fixture.h"
#include "render/image_decode.h"
#include "render/texture.h"

namespace {

// Writes small image files into dir_, loads them and checks the GL texture, textureCount and the
// printed text. npLoadTexture takes one file and returns its GL name or 0, npLoadTexDir loads a
// folder, and npInitTextures searches the folders in extraPaths from appPath, so programFolder has
// to come before it. The tests rely on GL giving names 1, 2, 3 in load order, which lets a name
// tell which file was loaded when. The decoder pointer and the decode limits are global, so a test
// that changes them sets them back before it ends.
class Textures : public RenderTest {
 protected:
  NPtempDir dir_;
  NPtextures* tex() { return &data_->io.gl.textures; }
  // The program's folder, where the texture folders are found; the working directory is another
  // one, so a search relative to it would find nothing.
  void programFolder(const std::string& dir) {
    // The path ends in a slash so that a folder such as usr/images can follow it directly. A path
    // too long for appPath is cut off, not written past its end.
    snprintf(data_->io.file.appPath, sizeof data_->io.file.appPath, "%s/", dir.c_str());
  }

  // Red, green or blue by far the strongest channel.
  static void expectHue(GLuint name, int channel, const char* what) {
    // The wide bounds leave room for JPEG loss: pure red need not come back as exactly 255, 0, 0,
    // only above 200 and below 60.
    std::array<int, 3> c = npTestTexColor(name);
    for (int k = 0; k < 3; k++) {
      if (k == channel)
        EXPECT_GT(c[k], 200) << what << " texture " << name;
      else
        EXPECT_LT(c[k], 60) << what << " texture " << name;
    }
  }
};

// The count ends one above the number of textures. The map*.jpg pass gives map00 name 1 and map10
// name 2. The pass over everything leaves out map00, gives map10 a second texture, 3, and
// photo.png 4. Four textures thus make a count of 5.
TEST_F(Textures, StartupSearchLoadsMapsFirstThenEveryImageButTheMap0Names) {
  std::string images = dir_.mkdir("usr/images");
  ASSERT_TRUE(npTestSolidImage(images + "/map00.jpg", FIF_JPEG, 16, 8, 255, 0, 0));
  ASSERT_TRUE(npTestSolidImage(images + "/map10.jpg", FIF_JPEG, 16, 8, 0, 255, 0));
  ASSERT_TRUE(npTestSolidImage(images + "/photo.png", FIF_PNG, 8, 8, 0, 0, 255));
  npTestWriteFile(images + "/notes.txt", "hi");  // not an image: passed over silently
  programFolder(dir_.path());
  NPchdir elsewhere("/");
  out_->clear();

  npInitTextures(data_);

  EXPECT_EQ(tex()->textureCount, 5);
  ASSERT_TRUE(glIsTexture(1) && glIsTexture(4));
  EXPECT_FALSE(glIsTexture(5));
  expectHue(1, 0, "map00.jpg");
  expectHue(2, 1, "map10.jpg (filtered pass)");
  expectHue(3, 1, "map10.jpg (unfiltered pass)");
  expectHue(4, 2, "photo.png");

  std::string text = out_->text();
  size_t maps = text.find("texture search: usr/images/map*.jpg");
  size_t all = text.find("texture search: usr/images\n");
  size_t global = text.find("texture search: usr/global/images");
  size_t missing =
      text.find("warn 4331 - err or empty folder: " + dir_.path() + "/usr/global/images\n");
  size_t count = text.find("texture count: 5");
  ASSERT_NE(maps, std::string::npos) << text;
  ASSERT_NE(all, std::string::npos) << text;
  ASSERT_NE(global, std::string::npos) << text;
  ASSERT_NE(missing, std::string::npos) << "a missing folder warns and the search goes on";
  ASSERT_NE(count, std::string::npos) << text;
  EXPECT_LT(maps, all);
  EXPECT_LT(all, global);
  EXPECT_LT(global, count);
  EXPECT_NE(text.find("Max Texture Size: "), std::string::npos);
  EXPECT_EQ(text.find("err 4332"), std::string::npos) << text;
  EXPECT_GE(tex()->maxTextureSize, 64) << "replaced by GL's own limit";
}

// The temporary folder holds neither texture folder, so nothing loads; the count of 1 is the same
// extra one that a search with images ends with.
TEST_F(Textures, NoImageAnywhereCountsOneAndSaysSo) {
  programFolder(dir_.path());
  npInitTextures(data_);
  EXPECT_EQ(tex()->textureCount, 1);
  EXPECT_NE(out_->text().find("No textures loaded!!!"), std::string::npos);
}

TEST_F(Textures, TheShippedImagesGiveAFreshCloneItsGridTexture) {
  programFolder(QARO_SOURCE_DIR);
  NPchdir elsewhere("/");
  npInitTextures(data_);
  EXPECT_GE(tex()->textureCount, 3);
  int w = 0, h = 0;
  npTestTexImage(1, GL_RGB, &w, &h);
  EXPECT_EQ(w, 1024) << "texture 1, the main grid's, is the map";
  EXPECT_EQ(h, 512);
  EXPECT_EQ(out_->text().find("err 4332"), std::string::npos) << out_->text();
}

TEST_F(Textures, RowsUploadAtTheImagesPitchForEveryWidth) {
  struct Case {
    int bpp;
    GLenum format;
    GLint internal;
  } cases[] = {{24, GL_BGR, GL_RGB}, {32, GL_BGRA, GL_RGBA}};
  for (const Case& c : cases) {
    // FreeImage pads each row to a multiple of 4 bytes. None of these widths is a multiple of 4,
    // so at 24 bits each row has padding: width 5 is 15 bytes in a row of 16, width 37 is 111 in
    // 112. An upload with the wrong row length would shift each row against the last. At 32 bits
    // there is no padding.
    for (int w : {1, 2, 3, 5, 6, 7, 37, 101}) {
      SCOPED_TRACE(testing::Message() << c.bpp << " bits, width " << w);
      const int h = 9;
      FIBITMAP* img = npTestBitmap(w, h, c.bpp, w);
      std::string path = dir_.sub("img" + std::to_string(c.bpp) + "_" + std::to_string(w) + ".png");
      ASSERT_TRUE(FreeImage_Save(FIF_PNG, img, path.c_str(), 0));
      GLuint name = (GLuint)npLoadTexture(path.c_str(), data_);
      ASSERT_NE(name, 0u);
      EXPECT_EQ(npTestTexInternalFormat(name), c.internal);
      int tw = 0, th = 0;
      // c.format asks for blue, green, red order, which is how FreeImage keeps pixels on
      // little-endian machines, so the bytes can be compared directly.
      std::vector<unsigned char> got = npTestTexImage(name, c.format, &tw, &th);
      ASSERT_EQ(tw, w);
      ASSERT_EQ(th, h);
      const int bytes = c.bpp / 8;
      int wrong = 0;
      for (int y = 0; y < h; y++) {
        const BYTE* row = FreeImage_GetScanLine(img, y);  // texture row 0 is the image's bottom
        // got is packed while row may end in padding, so the loop stops at w * bytes and each side
        // keeps its own stride.
        for (int i = 0; i < w * bytes; i++)
          if (got[(size_t)y * w * bytes + i] != row[i]) wrong++;
      }
      EXPECT_EQ(wrong, 0);
      FreeImage_Unload(img);
    }
  }
  // Two depths times eight widths make 16. Loading files one by one does not add the extra one
  // that npInitTextures does.
  EXPECT_EQ(tex()->textureCount, 16);
}

TEST_F(Textures, LowDepthImagesBecomeRGBA) {
  FIBITMAP* colour = npTestBitmap(10, 6, 24, 3);
  FIBITMAP* grey = FreeImage_ConvertToGreyscale(colour);
  FIBITMAP* sixteen = FreeImage_ConvertTo16Bits565(colour);
  ASSERT_TRUE(FreeImage_Save(FIF_PNG, grey, dir_.sub("grey.png").c_str(), 0));
  ASSERT_TRUE(FreeImage_Save(FIF_BMP, sixteen, dir_.sub("sixteen.bmp").c_str(), 0));
  for (const char* name : {"grey.png", "sixteen.bmp"}) {
    GLuint t = (GLuint)npLoadTexture(dir_.sub(name).c_str(), data_);
    ASSERT_NE(t, 0u) << name;
    EXPECT_EQ(npTestTexInternalFormat(t), GL_RGBA) << name;
  }
  // a grey pixel keeps its value in every channel
  int w = 0, h = 0;
  std::vector<unsigned char> px = npTestTexImage(1, GL_RGBA, &w, &h);
  ASSERT_EQ(w, 10);
  const BYTE* row = FreeImage_GetScanLine(grey, 0);
  // This is column 3 of the bottom row. The texture has four bytes a pixel, so it starts at offset
  // 12; the grey bitmap has one byte a pixel, so it is at index 3.
  EXPECT_EQ(px[4 * 3 + 0], row[3]);
  EXPECT_EQ(px[4 * 3 + 1], row[3]);
  EXPECT_EQ(px[4 * 3 + 3], 255);
  FreeImage_Unload(colour);
  FreeImage_Unload(grey);
  FreeImage_Unload(sixteen);
}

TEST_F(Textures, EveryCommonFormatThatIsWholeLoads) {
  // The formats take different kinds of pixels, so one picture is converted to what they need: a
  // palette for GIF, floats for EXR and HDR, 16 bits a channel for the second TIFF. The cases
  // share these bitmaps, so they are unloaded only after the loop.
  FIBITMAP* img = npTestBitmap(37, 23, 24, 1);
  FIBITMAP* img32 = npTestBitmap(37, 23, 32, 1);
  FIBITMAP* grey = FreeImage_ConvertToGreyscale(img);
  FIBITMAP* palette = FreeImage_ColorQuantize(img, FIQ_WUQUANT);
  FIBITMAP* floats = FreeImage_ConvertToRGBF(img);
  FIBITMAP* wide = FreeImage_ConvertToType(img, FIT_RGB16);
  struct Case {
    const char* name;
    FREE_IMAGE_FORMAT format;
    FIBITMAP* bitmap;
    int flags;
  } cases[] = {{"a.jpg", FIF_JPEG, img, 0},         {"a.png", FIF_PNG, img32, 0},
               {"a.bmp", FIF_BMP, img, 0},          {"b.bmp", FIF_BMP, palette, 0},
               {"a.tga", FIF_TARGA, img, 0},        {"b.tga", FIF_TARGA, img32, TARGA_SAVE_RLE},
               {"a.tif", FIF_TIFF, img, 0},         {"a.gif", FIF_GIF, palette, 0},
               {"a.ppm", FIF_PPM, img, PNM_SAVE_RAW}, {"b.ppm", FIF_PPM, img, PNM_SAVE_ASCII},
               {"a.pgm", FIF_PGM, grey, 0},
               {"a.exr", FIF_EXR, floats, 0},       {"a.hdr", FIF_HDR, floats, 0},
               {"a.webp", FIF_WEBP, img, 0},        {"c.tif", FIF_TIFF, wide, 0}};
  for (const Case& c : cases) {
    ASSERT_TRUE(FreeImage_Save(c.format, c.bitmap, dir_.sub(c.name).c_str(), c.flags)) << c.name;
    EXPECT_NE(npLoadTexture(dir_.sub(c.name).c_str(), data_), 0) << c.name;
  }
  ASSERT_TRUE(npTestWritePSD(dir_.sub("raw.psd"), 37, 23, 1, false));
  ASSERT_TRUE(npTestWritePSD(dir_.sub("rle.psd"), 37, 23, 1, true));
  EXPECT_NE(npLoadTexture(dir_.sub("raw.psd").c_str(), data_), 0);
  EXPECT_NE(npLoadTexture(dir_.sub("rle.psd").c_str(), data_), 0);
  EXPECT_EQ(out_->text().find("err 4332"), std::string::npos) << out_->text();
  FreeImage_Unload(img);
  FreeImage_Unload(img32);
  FreeImage_Unload(grey);
  FreeImage_Unload(palette);
  FreeImage_Unload(floats);
  FreeImage_Unload(wide);
}

TEST_F(Textures, AnImageThatDoesNotReadWholeGivesErr4332AndNoTexture) {
  FIBITMAP* img = npTestBitmap(64, 48, 24, 2);
  FIBITMAP* img32 = npTestBitmap(64, 48, 32, 2);
  FIBITMAP* floats = FreeImage_ConvertToRGBF(img);
  struct Whole {
    const char* name;
    FREE_IMAGE_FORMAT format;
    FIBITMAP* bitmap;
    int flags;
  } wholes[] = {{"w.jpg", FIF_JPEG, img, JPEG_QUALITYSUPERB}, {"w.png", FIF_PNG, img, 0},
                {"w.bmp", FIF_BMP, img, 0},  {"w32.bmp", FIF_BMP, img32, 0},
                {"w.tga", FIF_TARGA, img, 0}, {"r.tga", FIF_TARGA, img, TARGA_SAVE_RLE},
                {"w.tif", FIF_TIFF, img, 0},  {"w.ppm", FIF_PPM, img, PNM_SAVE_RAW},
                {"w.exr", FIF_EXR, floats, 0}, {"w.psd", FIF_UNKNOWN, nullptr, 0},
                {"r.psd", FIF_UNKNOWN, nullptr, 1}};
  std::vector<std::string> broken;
  for (const Whole& w : wholes) {
    // FIF_UNKNOWN marks the rows written as PSD; there flags chooses between the two PSD forms and
    // is no FreeImage save flag.
    if (w.format == FIF_UNKNOWN)
      ASSERT_TRUE(npTestWritePSD(dir_.sub(w.name), 64, 48, 2, w.flags != 0));
    else
      ASSERT_TRUE(FreeImage_Save(w.format, w.bitmap, dir_.sub(w.name).c_str(), w.flags)) << w.name;
    // The whole file has to load first, or a refusal of its cuts would prove nothing.
    EXPECT_NE(npLoadTexture(dir_.sub(w.name).c_str(), data_), 0) << w.name << " whole";
    std::string bytes = npTestReadFile(dir_.sub(w.name));
    // the PSD and OpenEXR readers overrun or never return on a header cut short: every cut
    for (double keep : {0.97, 0.6, 0.3, 0.1, 0.05, 0.03, 0.01}) {
      // The percentage kept goes in front, as in 60_w.jpg, so the extension stays and the cuts do
      // not overwrite one another.
      std::string cut = dir_.sub(std::to_string((int)(keep * 100)) + "_" + w.name);
      npTestWriteFile(cut, bytes.substr(0, (size_t)(bytes.size() * keep)));
      broken.push_back(cut);
    }
  }
  // Four more failures join the 11 * 7 = 77 cuts: a file with no bytes, one with the wrong bytes,
  // a folder, and a path with nothing there.
  npTestWriteFile(dir_.sub("empty.png"), "");
  broken.push_back(dir_.sub("empty.png"));
  npTestWriteFile(dir_.sub("noise.jpg"), "not an image");
  broken.push_back(dir_.sub("noise.jpg"));
  dir_.mkdir("folder.png");
  broken.push_back(dir_.sub("folder.png"));
  broken.push_back(dir_.sub("missing.jpg"));

  for (const std::string& path : broken) {
    out_->clear();
    EXPECT_EQ(npLoadTexture(path.c_str(), data_), 0) << path;
    std::string text = out_->text();
    EXPECT_NE(text.find("err 4332 - failed to load image:\n" + path + "\n"), std::string::npos)
        << path << ": " << text;
  }
  const int wholeCount = (int)(sizeof wholes / sizeof wholes[0]);
  EXPECT_EQ(tex()->textureCount, wholeCount);
  // The 11 whole files took names 1 to 11, so a texture left over from a failed load would show up
  // as 12.
  EXPECT_FALSE(glIsTexture(wholeCount + 1)) << "no texture was made for any broken one";
  FreeImage_Unload(img);
  FreeImage_Unload(img32);
  FreeImage_Unload(floats);
}

// A file without an image's extension and a null path both give 0 without err 4332, which is kept
// for images that fail.
TEST_F(Textures, OtherFilesFailSilently) {
  npTestWriteFile(dir_.sub("table.csv"), "a,b");
  EXPECT_EQ(npLoadTexture(dir_.sub("table.csv").c_str(), data_), 0);
  EXPECT_EQ(npLoadTexture(nullptr, data_), 0);
  EXPECT_EQ(out_->text().find("err 4332"), std::string::npos);
}

TEST_F(Textures, FolderLinksAreNotEntered) {
  std::string images = dir_.mkdir("usr/images");
  std::string outside = dir_.mkdir("outside");
  ASSERT_TRUE(npTestSolidImage(images + "/a.png", FIF_PNG, 4, 4, 255, 0, 0));
  ASSERT_TRUE(npTestSolidImage(dir_.mkdir("usr/images/sub") + "/b.png", FIF_PNG, 4, 4, 0, 255, 0));
  ASSERT_TRUE(npTestSolidImage(outside + "/c.png", FIF_PNG, 4, 4, 0, 0, 255));
  // Following this link would find the same folder again as loop, then loop/loop, and load a.png
  // each time.
  ASSERT_EQ(symlink(".", (images + "/loop").c_str()), 0);          // a cycle
  ASSERT_EQ(symlink(outside.c_str(), (images + "/away").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (images + "/away.png").c_str()), 0);  // named like an image

  npLoadTexDir(images.c_str(), nullptr, data_);
  // a.png and sub/b.png; the link named like an image is tried as a file and refused
  EXPECT_EQ(tex()->textureCount, 2);
  expectHue(1, 0, "a.png");
  expectHue(2, 1, "sub/b.png");
  EXPECT_FALSE(glIsTexture(3));
}

TEST_F(Textures, SubfoldersKeepTheFilter) {
  std::string images = dir_.mkdir("usr/images");
  std::string deeper = dir_.mkdir("usr/images/more/deeper");
  ASSERT_TRUE(npTestSolidImage(images + "/map20.jpg", FIF_JPEG, 4, 4, 255, 0, 0));
  ASSERT_TRUE(npTestSolidImage(images + "/photo.jpg", FIF_JPEG, 4, 4, 0, 0, 255));
  // This file matches the first pattern, so it would be loaded if only file names, and not folder
  // names, were filtered.
  ASSERT_TRUE(npTestSolidImage(deeper + "/map30.jpg", FIF_JPEG, 4, 4, 0, 255, 0));
  ASSERT_TRUE(npTestSolidImage(deeper + "/other.jpg", FIF_JPEG, 4, 4, 0, 0, 255));
  ASSERT_TRUE(npTestSolidImage(deeper + "/map00.jpg", FIF_JPEG, 4, 4, 0, 0, 255));
  // "map*.jpg" has no slash: subfolders are listed with the same pattern, and a folder name
  // that does not match it is not entered
  npLoadTexDir(images.c_str(), "map*.jpg", data_);
  EXPECT_EQ(tex()->textureCount, 1);
  std::string maps = dir_.mkdir("usr/images/map_more");
  ASSERT_TRUE(npTestSolidImage(maps + "/map40.jpg", FIF_JPEG, 4, 4, 0, 255, 0));
  ASSERT_TRUE(npTestSolidImage(maps + "/sky.jpg", FIF_JPEG, 4, 4, 0, 0, 255));
  // The folder named more fails this pattern too, so map30.jpg stays out. map20.jpg is loaded
  // again as texture 2, and the count runs on from the call before: 1 + 2 = 3.
  npLoadTexDir(images.c_str(), "map*", data_);
  // map20.jpg, then map_more/map40.jpg; the unmatched names are left out
  EXPECT_EQ(tex()->textureCount, 3);
  expectHue(3, 1, "map_more/map40.jpg");
}

TEST_F(Textures, ManyImagesPrintFiveNamesThenADotEveryTen) {
  std::string images = dir_.mkdir("many");
  for (int i = 0; i < 23; i++) {
    char name[32];
    // The leading zero makes the order by name the same as the order by number, so the five names
    // printed are known.
    snprintf(name, sizeof name, "/img%02d.png", i);
    ASSERT_TRUE(npTestSolidImage(images + name, FIF_PNG, 2, 2, 10, 20, 30));
  }
  out_->clear();
  npLoadTexDir(images.c_str(), nullptr, data_);
  EXPECT_EQ(tex()->textureCount, 23);
  // Five images print their names. After that the tenth and the twentieth give one dot each, and
  // the last three add nothing before the closing newline.
  EXPECT_EQ(out_->text(), " img00.png\n img01.png\n img02.png\n img03.png\n img04.png\n..\n");
}

TEST_F(Textures, MissingFoldersAndPathsAreReported) {
  out_->clear();
  npLoadTexDir(nullptr, nullptr, data_);
  EXPECT_NE(out_->text().find("err 4330 - npLoadTexDir null dirPath"), std::string::npos);
  out_->clear();
  std::string none = dir_.sub("none");
  npLoadTexDir(none.c_str(), nullptr, data_);
  EXPECT_NE(out_->text().find("warn 4331 - err or empty folder: " + none + "\n"), std::string::npos);
  out_->clear();
  npLoadTexDir(dir_.mkdir("empty").c_str(), "map*.jpg", data_);
  EXPECT_NE(out_->text().find("warn 4331 - err or empty folder: "), std::string::npos);
  EXPECT_EQ(tex()->textureCount, 0);
}

// Entries are searched in index order up to extraPathCount. usr/images does not exist in this
// folder, so y.png becomes texture 1 and z.png texture 2, and the extra one makes the count 3.
TEST_F(Textures, ExtraFoldersAreSearchedInOrder) {
  EXPECT_STREQ(tex()->extraPaths[0], "usr/images");
  EXPECT_STREQ(tex()->extraPaths[1], "usr/global/images");
  EXPECT_EQ(tex()->extraPathCount, 2);
  EXPECT_EQ(tex()->maxTextureSize, 1024);
  std::string third = dir_.mkdir("third");
  ASSERT_TRUE(npTestSolidImage(third + "/z.png", FIF_PNG, 2, 2, 0, 0, 255));
  ASSERT_TRUE(npTestSolidImage(dir_.mkdir("usr/global/images") + "/y.png", FIF_PNG, 2, 2, 0, 255, 0));
  tex()->extraPaths[2] = strdup(third.c_str());
  tex()->extraPaths[3] = nullptr;  // a copy that could not be made
  tex()->extraPathCount = 4;
  programFolder(dir_.path());
  NPchdir elsewhere(dir_.mkdir("other"));
  out_->clear();
  npInitTextures(data_);
  EXPECT_EQ(tex()->textureCount, 3);
  expectHue(1, 1, "usr/global/images/y.png");
  expectHue(2, 2, "third/z.png");
  EXPECT_NE(out_->text().find("err 4330 - npLoadTexDir null dirPath"), std::string::npos);
}

// An image wider or higher than GL takes is refused from its header, before any pixel is
// decoded (a 142-byte file may claim 64780 x 35592); one at the limit loads.
TEST_F(Textures, ImagesLargerThanTheLimitAreRefusedFromTheirHeader) {
  // Set by hand, because npInitTextures, which would put GL's own limit here, is not called in
  // this test.
  tex()->maxTextureSize = 64;
  FIBITMAP* img = npTestBitmap(200, 60, 24, 4);
  ASSERT_TRUE(FreeImage_Save(FIF_PNG, img, dir_.sub("big.png").c_str(), 0));
  FreeImage_Unload(img);
  img = npTestBitmap(64, 32, 24, 4);
  ASSERT_TRUE(FreeImage_Save(FIF_PNG, img, dir_.sub("fits.png").c_str(), 0));
  FreeImage_Unload(img);
  EXPECT_EQ(npLoadTexture(dir_.sub("big.png").c_str(), data_), 0);
  EXPECT_NE(out_->text().find("err 4335 - image too large: 200 x 60, texture limit 64"),
            std::string::npos) << out_->text();
  EXPECT_NE(out_->text().find("err 4332 - failed to load image:"), std::string::npos);
  GLuint t = (GLuint)npLoadTexture(dir_.sub("fits.png").c_str(), data_);
  ASSERT_NE(t, 0u);
  int w = 0, h = 0;
  npTestTexImage(t, GL_RGB, &w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);

  // A TGA header claiming 64780 x 35592 with no pixels behind it: refused from the header even
  // where decoding would be stopped by the memory limit first.
  tex()->maxTextureSize = 16384;
  // At 3 bytes a pixel the claimed size is about 6.9 GB, far above the 64 MiB allowed here, so the
  // size check has to come before any decoding for err 4335 to appear.
  npSetImageDecodeLimits(64LL << 20, 0, 0);
  std::vector<unsigned char> tga(142, 0);
  tga[2] = 2;  // uncompressed true colour
  // TGA stores sizes low byte first: 64780 is 253 * 256 + 12, so the two bytes are 12 and 253.
  tga[12] = 64780 & 0xFF;
  tga[13] = 64780 >> 8;
  tga[14] = 35592 & 0xFF;
  tga[15] = 35592 >> 8;
  tga[16] = 24;
  npTestWriteFile(dir_.sub("claims.tga"), std::string(tga.begin(), tga.end()));
  out_->clear();
  EXPECT_EQ(npLoadTexture(dir_.sub("claims.tga").c_str(), data_), 0);
  EXPECT_NE(out_->text().find("err 4335 - image too large: 64780 x 35592, texture limit 16384"),
            std::string::npos) << out_->text();
  EXPECT_EQ(out_->text().find("err 4337"), std::string::npos);
  npSetImageDecodeLimits(0, 0, 0);
}

// A decoder fault costs one image, never the program: a crash, a decoder that never returns or
// one that takes all memory ends its child process, and the image is err 4332 with no texture.
NPimageDecodeResult crashingDecoder(const char*, int, NPimagePixels*) {
  // volatile keeps the compiler from dropping the store, so the write through null really happens.
  volatile int* nowhere = nullptr;
  *nowhere = 1;
  return kNPimageUnreadable;
}
NPimageDecodeResult spinningDecoder(const char*, int, NPimagePixels*) {
  // C++ lets a compiler assume that a loop without side effects ends; the volatile counter rules
  // that out, so this one keeps spinning.
  for (volatile unsigned long i = 0;; i++) {
  }
  return kNPimageUnreadable;
}
NPimageDecodeResult greedyDecoder(const char*, int, NPimagePixels*) {
  for (;;) {
    char* block = (char*)malloc(64 << 20);
    if (!block) return kNPimageUnreadable;
    // Writing to the block makes its pages count as used memory; an untouched block may do no more
    // than reserve addresses.
    memset(block, 1, 64 << 20);
  }
}
NPimageDecodeResult lyingDecoder(const char*, int, NPimagePixels* out) {
  // says it has a huge image, then hands back a few bytes
  out->width = 60000;
  out->height = 60000;
  out->bpp = 32;
  // The claimed size needs 60000 * 60000 * 4 = 14.4 billion bytes and only 16 are given, so a
  // reader going by width and height would run far past the end.
  out->bits = (unsigned char*)calloc(1, 16);
  return kNPimageDecoded;
}

TEST_F(Textures, ADecoderFaultCostsOnlyThatImage) {
  ASSERT_TRUE(npTestSolidImage(dir_.sub("a.png"), FIF_PNG, 4, 4, 255, 0, 0));
  std::string path = dir_.sub("a.png");
  npSetImageDecodeLimits(256LL << 20, 1, 3);
  struct Case {
    const char* name;
    NPimageDecodeFn decoder;
    const char* message;
  } cases[] = {{"crash", crashingDecoder, "err 4336 - image decoder "},
               {"never returns", spinningDecoder, "err 4337 - image decoder stopped at its time limit"},
               {"all memory", greedyDecoder, nullptr},
               {"lies about its size", lyingDecoder, nullptr}};
  // The file is whole and loads at the end of the test, so each failure here is the decoder's.
  // Where message is null only err 4332 is required, however the decoder came to its end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out_->clear();
    gImageDecode = c.decoder;
    EXPECT_EQ(npLoadTexture(path.c_str(), data_), 0);
    std::string text = out_->text();
    EXPECT_NE(text.find("err 4332 - failed to load image:\n" + path + "\n"), std::string::npos)
        << text;
    if (c.message) {
      EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
  }
  gImageDecode = npFreeImageDecode;
  npSetImageDecodeLimits(0, 0, 0);
  EXPECT_EQ(tex()->textureCount, 0);
  GLuint t = (GLuint)npLoadTexture(path.c_str(), data_);
  EXPECT_NE(t, 0u) << "the program decodes on";
  expectHue(t, 0, "a.png");
}

// What the decoders print (libtiff warns 58 times for every TIFF thumbnail) goes through the
// program's message function at a level a normal run does not print: nothing on either stream.
TEST_F(Textures, DecoderMessagesAreNotPrinted) {
  FIBITMAP* img = npTestBitmap(48, 27, 32, 3);
  ASSERT_TRUE(FreeImage_Save(FIF_TIFF, img, dir_.sub("thumb.tiff").c_str(), TIFF_DEFAULT));
  FreeImage_Unload(img);
  fflush(stderr);
  // Descriptor 2 itself is redirected, not just the stderr stream, so text that a library or a
  // child process writes there is caught too. The copy in saved brings the real stream back
  // afterwards.
  int saved = dup(2);
  std::string errFile = dir_.sub("stderr.txt");
  FILE* err = fopen(errFile.c_str(), "w");
  ASSERT_NE(err, nullptr);
  dup2(fileno(err), 2);
  out_->clear();
  GLuint t = (GLuint)npLoadTexture(dir_.sub("thumb.tiff").c_str(), data_);
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  fclose(err);
  EXPECT_NE(t, 0u);
  std::string printed = npTestReadFile(errFile);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(out_->text().find("TIFF"), std::string::npos) << out_->text();
}

TEST_F(Textures, OnlyTheGLThreadMakesTextures) {
  ASSERT_TRUE(npTestSolidImage(dir_.sub("a.png"), FIF_PNG, 4, 4, 1, 2, 3));
  // It starts at -1 so that a 0 can only come from the call, and join makes sure the value is
  // written before it is read.
  int name = -1;
  std::thread other([&] { name = npLoadTexture(dir_.sub("a.png").c_str(), data_); });
  other.join();
  EXPECT_EQ(name, 0);
  EXPECT_EQ(tex()->textureCount, 0);
  // The same file loads from this thread, so the refusal came from the thread and not from the
  // image.
  EXPECT_NE(npLoadTexture(dir_.sub("a.png").c_str(), data_), 0);
}

// A node draws with the image its texture_id names; a name no image was given draws the node's
// own white and is not made a texture by the draw.
TEST_F(Textures, ANodeDrawsWithTheImageItsTextureIdNames) {
  ASSERT_TRUE(npTestSolidImage(dir_.sub("green.png"), FIF_PNG, 8, 8, 0, 255, 0));
  const int name = npLoadTexture(dir_.sub("green.png").c_str(), data_);
  ASSERT_GT(name, 0);
  data_->map.roots[2]->hide = 1;  // no grid in the picture
  data_->map.roots[2]->texture_id = 0;
  lookAt(0, -30, 0, 0, 0, 0);
  NPnode* node = newRoot(kNodePin, 0, 0, 0);
  ASSERT_NE(node, nullptr);
  node->topo = kNPtopoDefault;
  node->geometry = kNPgeoCube;
  node->scale = NPfloatXYZ{6, 6, 6};
  node->color = NPubyteRGBA{255, 255, 255, 255};  // the image modulates white as it is
  struct Case {
    int textureId;
    bool green;
  } cases[] = {{name, true}, {name + 1, false}, {0, false}};
  // green.png is the only image loaded, so name + 1 has no texture. The cases share one node and
  // the green one comes first, so the later frames also show that its texture is no longer
  // applied.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.textureId);
    node->texture_id = c.textureId;
    drawFrame();
    QaroPixel p = qaroReadPixel(width_ / 2, height_ / 2);
    if (c.green) {
      // Lighting may dim the face, so green is measured against red and not against a fixed level;
      // on a white face the two would be close.
      EXPECT_GT(p.g, 2 * p.r) << (int)p.r << " " << (int)p.g << " " << (int)p.b;
    } else {
      EXPECT_GT(p.r, 100) << (int)p.r << " " << (int)p.g << " " << (int)p.b;
    }
  }
  // A name counts as a texture once it has been bound, so false here shows that the draw did not
  // bind it.
  EXPECT_FALSE(glIsTexture((GLuint)name + 1));
}

}  // namespace
