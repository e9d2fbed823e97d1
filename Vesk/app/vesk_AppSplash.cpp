// The splash and the loading-screen geometry (see the header's contract).
#include "Vesk/app/vesk_AppSplash.h"

#include "Core/io/io_MemStream.h"
#include "Core/log/Log.h"
#include "Engine/Utility/Image/Image32.h"
#include "Vesk/app/vesk_App.h"

namespace tarnel::vesk {

// Scales the image to the client height and centres it across the width. For 1920x1080 in a
// 1280x1024 client, scaled_w is 1820.4, the image is resampled to 1820x1024 and x is -270, so the
// sides are cut off; a client wider than the scaled image gives a positive x and bars.
SplashLayout splash_layout(u32 iw, u32 ih, i32 cw, i32 ch)
{
    SplashLayout l;
    l.image_width = iw;
    l.image_height = ih;
    if (iw == 0 || ih == 0 || cw <= 0 || ch <= 0)
        return l;
    const float aspect = float(iw) / float(ih);
    const float scaled_w = aspect * float(ch);
    // Resampled only when both sides differ; if either matches, the bitmap keeps its own size and
    // the drawing gets l.width by l.height.
    if (iw != u32(cw) && ih != u32(ch)) {
        l.resample = true;
        l.image_width = u32(scaled_w);
        l.image_height = u32(ch);
    }
    l.x = i32(-0.5f * (scaled_w - float(cw)));
    l.y = 0;
    l.width = i32(scaled_w);
    l.height = ch;
    return l;
}

// For a height of 1080 the text is 86.4 high and starts at 961.2, which leaves 32.4 below it.
LoadingLayout loading_layout(float cw, float ch)
{
    LoadingLayout l;
    l.text_height = 0.08f * ch;
    l.text_x = 0.0f;
    // 1.1 tenths of the height: the band's top, as the screen's layout is drawn.
    l.text_y = ch - 0.11f * ch;
    l.text_width = cw;
    return l;
}

void SplashCache::release()
{
    // Freed with the function stored beside it, the one that goes with the ops that made it.
    // Clearing both pointers lets release() be called twice; png is only forgotten, not freed.
    if (bitmap != nullptr && free_bitmap != nullptr)
        free_bitmap(bitmap);
    png = nullptr;
    size = 0;
    image.clear();
    client_width = client_height = 0;
    layout = SplashLayout{};
    bitmap = nullptr;
    free_bitmap = nullptr;
    shown = false;
}

namespace {

bool decode_splash_image(img::Image32* image, const void* png, u32 size)
{
    io::MemInputStream in(png, size);
    if (!image->load(&in) || image->pixels == nullptr) {
        log::warning("App", "the splash image does not decode, not painting it\n");
        return false;
    }
    return true;
}

// The bitmap of the decoded image as the layout for the client size shows it, or null.
void* make_splash_bitmap(const DisplayOps& ops, const img::Image32& image, i32 cw, i32 ch, SplashLayout* layout)
{
    *layout = splash_layout(image.width, image.height, cw, ch);
    // Gone when this returns, so make_bitmap must not keep the pixel pointer it is given.
    img::Image32 scaled;
    const img::Image32* shown = &image;
    if (layout->resample) {
        // A very narrow image can truncate to width 0: 1x2000 at a height of 480 gives 0.24.
        if (layout->image_width == 0 || !image.resize(layout->image_width, layout->image_height, &scaled, 2))
            return nullptr;
        shown = &scaled;
    }
    return ops.make_bitmap(shown->pixels, i32(shown->width), i32(shown->height));
}

} // namespace

bool decode_splash(SplashCache* cache, const void* png, u32 size)
{
    if (cache == nullptr)
        return false;
    cache->release();
    if (png == nullptr || size == 0 || !decode_splash_image(&cache->image, png, size)) {
        cache->image.clear();
        return false;
    }
    // Recorded only after a successful decode, so a failed image does not match in draw_splash.
    cache->png = png;
    cache->size = size;
    return true;
}

bool draw_splash(const DisplayOps& ops, void* window, const void* png, u32 size, SplashCache* cache)
{
    if (window == nullptr || png == nullptr || size == 0)
        return false;
    if (ops.make_bitmap == nullptr || ops.free_bitmap == nullptr || ops.fill_rect == nullptr ||
        ops.draw_bitmap == nullptr)
        return false;
    i32 cw = 0, ch = 0;
    if (ops.client_size == nullptr || !ops.client_size(window, &cw, &ch) || cw <= 0 || ch <= 0) {
        cw = 640;
        ch = 480;
    }
    // The image is recognised by address and size, not by its bytes: a caller that rewrites the
    // buffer in place must release the cache first.
    const bool same_image =
        cache != nullptr && cache->png == png && cache->size == size && cache->image.pixels != nullptr;
    const bool kept = same_image && cache->bitmap != nullptr && cache->client_width == cw &&
                      cache->client_height == ch && cache->free_bitmap == ops.free_bitmap;
    SplashLayout l;
    void* bitmap = nullptr;
    if (kept) {
        l = cache->layout;
        bitmap = cache->bitmap;
    } else {
        img::Image32 local;
        img::Image32* image = &local;
        if (same_image) {
            // The decoded image stays; only the bitmap of another size goes.
            if (cache->bitmap != nullptr && cache->free_bitmap != nullptr)
                cache->free_bitmap(cache->bitmap);
            cache->bitmap = nullptr;
            image = &cache->image;
        } else if (cache != nullptr) {
            if (!decode_splash(cache, png, size))
                return false;
            image = &cache->image;
        } else if (!decode_splash_image(&local, png, size)) {
            return false;
        }
        bitmap = make_splash_bitmap(ops, *image, cw, ch, &l);
        if (bitmap == nullptr)
            return false;
    }
    bool ok = ops.fill_rect(window, 0, 0, cw, ch, 0x000000);
    // The call stands before ok so that the image is drawn even when the fill failed; the fill has
    // to come first or it would cover the image.
    ok = ops.draw_bitmap(window, bitmap, l.x, l.y, l.width, l.height) && ok;
    if (ops.present != nullptr)
        ops.present(window);
    // Without a cache nothing else holds the bitmap, so it goes at once; with one it stays for the
    // next call.
    if (cache == nullptr) {
        ops.free_bitmap(bitmap);
    } else if (!kept) {
        cache->client_width = cw;
        cache->client_height = ch;
        cache->layout = l;
        cache->bitmap = bitmap;
        cache->free_bitmap = ops.free_bitmap;
    }
    if (cache != nullptr)
        cache->shown = ok && ops.present != nullptr;
    return ok;
}

bool splash_shown(const DisplayOps& ops, void* window, const void* png, u32 size, const SplashCache& cache)
{
    // The bitmap test also covers a draw that dropped the old bitmap and then failed to make a new
    // one, where shown may still be true.
    if (!cache.shown || cache.bitmap == nullptr || cache.png != png || cache.size != size || png == nullptr ||
        cache.free_bitmap != ops.free_bitmap || ops.client_size == nullptr)
        return false;
    i32 cw = 0, ch = 0;
    return ops.client_size(window, &cw, &ch) && cw == cache.client_width && ch == cache.client_height;
}

} // namespace tarnel::vesk
