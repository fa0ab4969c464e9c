// Images: decoding what pages hand over (fixtures encoded here with the same
// libraries), the image commands through the service on the fake platform,
// and the loader the menu and tray services take icons through.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <webp/encode.h>

#include <filesystem>
#include <fstream>

#include "services/builtin/image/image.h"
#include "services/builtin/image/image_service.h"
#include "services/builtin/resources/resources_service.h"
#include "tests/unit/environment.h"
#include "tests/unit/services/service_fixture.h"
#include "tests/unit/temp_files.h"

namespace kavro::services {
namespace {

using namespace std::string_literals;

// A w x h image whose every pixel differs.
std::string pattern(uint32_t width, uint32_t height) {
    std::string rgba;
    for (uint32_t i = 0; i < width * height; ++i) rgba += {char(i * 7), char(i * 13), char(255 - i), char(128 + i)};
    return rgba;
}

std::string png(uint32_t width, uint32_t height, const std::string& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
    std::string bytes(size, '\0');
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr));
    bytes.resize(size);
    return bytes;
}

std::string jpeg(uint32_t width, uint32_t height, const std::string& rgba) {
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(tjCompress2(handle, reinterpret_cast<const unsigned char*>(rgba.data()), width, 0, height, TJPF_RGBA,
                          &out, &size, TJSAMP_444, 95, 0),
              0);
    std::string bytes(reinterpret_cast<char*>(out), size);
    tjFree(out);
    tjDestroy(handle);
    return bytes;
}

std::string webp(uint32_t width, uint32_t height, const std::string& rgba) {
    uint8_t* out = nullptr;
    const size_t size =
        WebPEncodeLosslessRGBA(reinterpret_cast<const uint8_t*>(rgba.data()), width, height, width * 4, &out);
    std::string bytes(reinterpret_cast<char*>(out), size);
    WebPFree(out);
    return bytes;
}

uint32_t crc32(std::string_view bytes) {
    uint32_t crc = 0xffffffff;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// A valid PNG whose header declares another size (its checksum mended), as a
// hostile file would: a few bytes that ask for gigabytes.
std::string png_declaring(uint32_t width, uint32_t height) {
    std::string bytes = png(1, 1, pattern(1, 1));
    const auto put = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (24 - 8 * i));
    };
    put(16, width);
    put(20, height);
    put(29, crc32(std::string_view(bytes).substr(12, 17)));
    return bytes;
}

TEST(ImageDecoding, GivesThePixelsOfEachFormat) {
    const std::string rgba = pattern(3, 2);
    for (const auto& [name, bytes] : {std::pair{"PNG", png(3, 2, rgba)}, std::pair{"WebP", webp(3, 2, rgba)}}) {
        auto image = Image::decode(bytes);
        ASSERT_TRUE(image) << name << ": " << image.error();
        EXPECT_EQ((*image)->width(), 3u) << name;
        EXPECT_EQ((*image)->height(), 2u) << name;
        EXPECT_EQ((*image)->rgba(), rgba) << name;
        EXPECT_EQ((*image)->pixels().rgba, reinterpret_cast<const unsigned char*>((*image)->rgba().data()));
    }
    // JPEG is lossy and has no alpha: a flat colour comes back close, opaque.
    std::string flat;
    for (int i = 0; i < 16 * 8; ++i) flat += {char(200), char(40), char(90), char(255)};
    auto image = Image::decode(jpeg(16, 8, flat));
    ASSERT_TRUE(image) << image.error();
    ASSERT_EQ((*image)->rgba().size(), flat.size());
    for (size_t i = 0; i < flat.size(); ++i)
        ASSERT_NEAR(uint8_t((*image)->rgba()[i]), uint8_t(flat[i]), 3) << "byte " << i;
}

TEST(ImageDecoding, RefusesWhatIsNoImageOrTooLarge) {
    const std::string good_png = png(4, 4, pattern(4, 4)), good_jpeg = jpeg(8, 8, pattern(8, 8));
    const std::string out_of_range = "image size out of range: ";
    const std::string bounds = " (each side 1 to 16384, at most 16777216 pixels)";
    const std::pair<std::string, std::string> cases[] = {
        {"", "unsupported image format: expected PNG, JPEG or WebP data"},
        {"GIF89a\x01\x00\x01\x00", "unsupported image format: expected PNG, JPEG or WebP data"},
        {good_png.substr(0, 40), "invalid PNG image: "},
        {good_png.substr(0, good_png.size() - 20), "invalid PNG image: "},
        {png_declaring(1000001, 1), "invalid PNG image: "},  // beyond what libpng itself takes
        {png_declaring(100000, 1), out_of_range + "100000x1" + bounds},
        {png_declaring(16385, 1), out_of_range + "16385x1" + bounds},
        {png_declaring(4097, 4096), out_of_range + "4097x4096" + bounds},
        {good_jpeg.substr(0, 20), "invalid JPEG image: "},
        {"RIFF\x10\x00\x00\x00WEBPVP8 garbage"s, "invalid WebP image: the header cannot be read"},
        {std::string(kLargestEncodedImage + 1, '\x89'), "image data is larger than 16777216 bytes"},
    };
    for (const auto& [bytes, failure] : cases) {
        auto image = Image::decode(bytes);
        ASSERT_FALSE(image) << failure;
        EXPECT_TRUE(image.error().starts_with(failure)) << image.error();
        if (failure.ends_with(": ")) {
            EXPECT_GT(image.error().size(), failure.size()) << "the decoder gives a reason";
        }
    }
}

TEST(ImageFromRgba, ChecksTheSizeBeforeTheBytes) {
    EXPECT_TRUE(Image::from_rgba(2, 1, std::string(8, 'x')));
    const std::tuple<uint64_t, uint64_t, size_t, std::string> cases[] = {
        {2, 1, 7, "image data has 7 bytes, but 2x1 RGBA pixels need 8"},
        {0, 5, 0, "image size out of range: 0x5 (each side 1 to 16384, at most 16777216 pixels)"},
        {16385, 1, 0, "image size out of range: 16385x1 (each side 1 to 16384, at most 16777216 pixels)"},
        // 2^32 x 2^32 x 4 overflows 64 bits to 0: it must not pass as "no bytes needed".
        {uint64_t{1} << 32, uint64_t{1} << 32, 0,
         "image size out of range: 4294967296x4294967296 (each side 1 to 16384, at most 16777216 pixels)"},
    };
    for (const auto& [width, height, bytes, failure] : cases)
        EXPECT_EQ(Image::from_rgba(width, height, std::string(bytes, 'x')).error(), failure);
}

Json byte_array(const std::string& bytes) {
    Json array = Json::array();
    for (unsigned char byte : bytes) array.push_back(byte);
    return array;
}

// The service and the loader over a temporary HOME, which the scope
// ("$HOME/**") covers, and a folder beside it, which it does not.
class ImageServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        environment.set("HOME", home);
        environment.set("XDG_CONFIG_HOME", home + "/.config");
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(outside);
        ASSERT_TRUE(resources.init(host));
        ASSERT_TRUE(service.init(host));
    }
    void write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    ResourceId make(const Json& args, const std::string& command = "from_bytes", const std::string& window = "main") {
        auto rid = testing::call(service, command, args, window).value();
        return rid.is_number_unsigned() ? rid.get<ResourceId>() : 0;
    }
    bridge::Call from(const std::string& webview) {
        bridge::Call call;
        call.key = "plugin:menu|new";
        call.command = "new";
        call.webview_label = call.window_label = webview;
        call.grants = std::vector<config::GrantEntry>{};
        return call;
    }

    testing::TempDir temp;
    const std::string home = temp.path() + "/home", outside = temp.path() + "/outside";
    testing::Environment environment;
    testing::TestHost host;
    ResourcesService resources;
    ImageService service;
};

TEST_F(ImageServiceTest, MakesImagesThatPagesReadBackAndClose) {
    const std::string rgba = pattern(3, 2);
    write(home + "/icon.png", png(3, 2, rgba));
    const ResourceId made[] = {
        make({{"rgba", byte_array(rgba)}, {"width", 3}, {"height", 2}}, "new"),
        make({{"bytes", byte_array(png(3, 2, rgba))}}),
        make({{"path", home + "/icon.png"}}, "from_path"),
    };
    for (ResourceId rid : made) {
        ASSERT_NE(rid, 0u);
        EXPECT_EQ(testing::call(service, "size", {{"rid", rid}}).value(), Json({{"width", 3}, {"height", 2}}));
        // Raw bytes: an ArrayBuffer in the page.
        bridge::Call call = from("main");
        auto image = host.shared<ResourceTable>().get<Image>(call, rid);
        ASSERT_TRUE(image);
        EXPECT_EQ((*image)->rgba(), rgba);
    }
    EXPECT_EQ(host.shared<ResourceTable>().size(), 3u);
    for (ResourceId rid : made) EXPECT_EQ(testing::call(resources, "close", {{"rid", rid}}).value(), nullptr);
    EXPECT_EQ(host.shared<ResourceTable>().size(), 0u);
    EXPECT_EQ(testing::call(service, "size", {{"rid", made[0]}}).failure(),
              "resource `" + std::to_string(made[0]) + "` not found");
}

TEST_F(ImageServiceTest, RefusesBadInputWithAClearTextAndKeepsNothing) {
    write(outside + "/icon.png", png(1, 1, pattern(1, 1)));
    write(home + "/notes.txt", "lap times");
    ASSERT_EQ(mkfifo((home + "/pipe.png").c_str(), 0600), 0);
    const ResourceId theirs = make({{"bytes", byte_array(png(1, 1, pattern(1, 1)))}}, "from_bytes", "charts_1");
    ASSERT_NE(theirs, 0u);
    const std::tuple<const char*, Json, std::string> cases[] = {
        {"new", {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}}, "image data has 3 bytes, but 1x1 RGBA pixels need 4"},
        {"new", {{"rgba", {1, 2, 3, 256}}, {"width", 1}, {"height", 1}},
         "invalid args `rgba` for command `new`: invalid value: 256, expected a byte (0 to 255) at index 3"},
        {"new", {{"rgba", {1, 2, "3", 4}}, {"width", 1}, {"height", 1}},
         "invalid args `rgba` for command `new`: invalid type: string \"3\", expected a byte (0 to 255) at index 2"},
        {"new", {{"rgba", Json::array()}, {"width", -1}, {"height", 1}},
         "invalid args `width` for command `new`: invalid value: integer `-1`, expected an integer from 0 to "
         "18446744073709551615"},
        {"from_bytes", {{"bytes", "/home/icon.png"}},
         "invalid args `bytes` for command `from_bytes`: invalid type: string \"/home/icon.png\", expected an array "
         "of bytes"},
        {"from_bytes", {{"bytes", {1, 2, 3}}}, "unsupported image format: expected PNG, JPEG or WebP data"},
        {"from_path", {{"path", outside + "/icon.png"}}, "forbidden path: " + outside + "/icon.png"},
        {"from_path", {{"path", home + "/../outside/icon.png"}},
         "unsafe path: cannot traverse directory, rewrite the path without the use of `../`"},
        {"from_path", {{"path", home + "/pipe.png"}}, "not a regular file: " + home + "/pipe.png"},
        {"from_path", {{"path", home + "/notes.txt"}}, "unsupported image format: expected PNG, JPEG or WebP data"},
        {"from_path", {{"path", home + "/missing.png"}},
         "failed to open file at path: " + home + "/missing.png with error: No such file or directory"},
        {"size", {{"rid", theirs}}, "resource `" + std::to_string(theirs) + "` not found"},
        {"rgba", {{"rid", "1"}}, "invalid args `rid` for command `rgba`: invalid type: string \"1\", expected u64"},
    };
    for (const auto& [command, args, failure] : cases)
        EXPECT_EQ(testing::call(service, command, args).failure(), failure) << command << " " << args.dump();
    EXPECT_EQ(host.shared<ResourceTable>().size(), 1u);  // the other window's image only
}

TEST_F(ImageServiceTest, AMadeImageArrivingAfterItsDocumentWentIsDropped) {
    host.fake.run_posted_at_once = false;
    auto outcome = testing::call(service, "from_bytes", {{"bytes", byte_array(png(1, 1, pattern(1, 1)))}});
    resources.on_document_committed("main", 9);  // a reload while the image is decoded
    host.fake.run_pending();
    EXPECT_EQ(outcome.failure(), "the page that asked for this resource is gone");
    EXPECT_EQ(host.shared<ResourceTable>().size(), 0u);
}

TEST_F(ImageServiceTest, TheLoaderTakesEveryFormOfAnImageArgument) {
    const std::string rgba = pattern(2, 2);
    write(home + "/icon.webp", webp(2, 2, rgba));
    write(outside + "/icon.png", png(2, 2, rgba));
    const ResourceId rid = make({{"bytes", byte_array(png(2, 2, rgba))}});
    const ResourceId elsewhere = make({{"bytes", byte_array(png(2, 2, rgba))}}, "from_bytes", "charts_1");
    auto& loader = host.shared<ImageLoader>();

    for (const Json& icon : {Json(rid), byte_array(jpeg(2, 2, rgba)), Json(home + "/icon.webp")}) {
        bridge::Call call = from("main");
        call.body = Json{{"icon", icon}};
        auto source = args::OptionalImage{"icon"}.read(call);
        ASSERT_TRUE(source) << source.error();
        auto image = loader.load(call, *source);
        ASSERT_TRUE(image) << image.error();
        ASSERT_TRUE(*image);
        EXPECT_EQ((*image)->width(), 2u);
    }

    const std::pair<Json, std::string> failures[] = {
        {elsewhere, "resource `" + std::to_string(elsewhere) + "` not found"},
        {outside + "/icon.png", "forbidden path: " + outside + "/icon.png"},
        {{{"rgba", 1}}, "invalid args `icon` for command `new`: invalid type: map, expected an image: a resource id, "
                        "an array of bytes or a path"},
        {1.5, "invalid args `icon` for command `new`: invalid value: floating point `1.5`, expected an integer from "
              "0 to 9007199254740991"},
    };
    for (const auto& [icon, failure] : failures) {
        bridge::Call call = from("main");
        call.body = Json{{"icon", icon}};
        auto source = args::OptionalImage{"icon"}.read(call);
        std::string error = source ? loader.load(call, *source).error() : source.error();
        EXPECT_EQ(error, failure);
    }

    bridge::Call none = from("main");
    none.body = Json{{"icon", nullptr}};
    auto source = args::OptionalImage{"icon"}.read(none);
    ASSERT_TRUE(source);
    EXPECT_FALSE(*source);
    EXPECT_EQ(*loader.load(none, *source), nullptr);
    EXPECT_EQ(args::Image{"icon"}.read(none).error(),
              "invalid args `icon` for command `new`: invalid type: null, expected an image: a resource id, an array "
              "of bytes or a path");
}

TEST_F(ImageServiceTest, LoadingForTheEventLoopDecodesOnAWorkerAndAnswersOnTheLoop) {
    const std::string rgba = pattern(2, 2);
    const ResourceId rid = make({{"bytes", byte_array(png(2, 2, rgba))}});
    auto& loader = host.shared<ImageLoader>();
    host.fake.run_posted_at_once = false;
    std::vector<std::string> loaded;
    const auto record = [&](bridge::Call& call, ImageLoader::Images images) {
        for (const auto& image : images) loaded.push_back(image ? std::to_string(image->width()) : "none");
        call.answer.resolve(nullptr);
    };
    std::optional<std::string> failure;
    const auto answered = [&] {
        bridge::Call call = from("main");
        call.answer = bridge::AnswerHandle([&](bridge::Answer answer) {
            if (answer.kind == bridge::Answer::Kind::failure) failure = answer.data;
        });
        return call;
    };

    bridge::Call at_once = answered();
    loader.load_then(host.fake, at_once, {ImageSource{.kind = ImageSource::Kind::rid, .rid = rid}, std::nullopt},
                     record);
    EXPECT_EQ(loaded, (std::vector<std::string>{"2", "none"}));

    bridge::Call decoded = answered();
    loader.load_then(host.fake, decoded, {ImageSource{.kind = ImageSource::Kind::bytes, .data = png(2, 2, rgba)}},
                     record);
    bridge::Call refused = answered();
    loader.load_then(host.fake, refused,
                     {ImageSource{.kind = ImageSource::Kind::path, .data = outside + "/x.png"}}, record);
    EXPECT_EQ(loaded.size(), 2u);  // on a worker, not yet
    host.fake.run_pending();
    EXPECT_EQ(loaded, (std::vector<std::string>{"2", "none", "2"}));
    EXPECT_EQ(failure, Json("forbidden path: " + outside + "/x.png").dump());
}

}  // namespace
}  // namespace kavro::services
