// The start-up splash painted on a window's canvas (no render device needed; the canvas is
// reached through the application's display operations, vesk_App.h) and the geometry of the
// splash and of the loading screen.
//
// Contract: the splash image spans the client height and is centred horizontally on black (a
// wider image is cut equally at both sides); it is resampled (filter 2) to the client height
// unless its width or its height already matches the client's. A PNG that does not decode paints
// nothing. Given a SplashCache, a paint keeps the bitmap it made, and the next paint of the same
// image at the same client size draws that bitmap again without decoding; without one, the image
// is decoded on every paint. decode_splash may fill a cache's decoded image ahead of the first
// paint on any thread (nothing else may use that cache meanwhile); the rest is main thread only.
#pragma once
#include "Core/base/Types.h"
#include "Engine/Utility/Image/Image32.h"

namespace tarnel::vesk {

struct DisplayOps;

struct SplashLayout {
    bool resample = false; // resample the image to (image_width, image_height) first
    u32 image_width = 0;   // the size of the image that is drawn
    u32 image_height = 0;
    i32 x = 0, y = 0; // where it goes, and at what size
    i32 width = 0, height = 0;
};

// For an image of iw x ih pixels in a client area of cw x ch.
SplashLayout splash_layout(u32 iw, u32 ih, i32 cw, i32 ch);

// The loading screen's text box: "Loading... " 0.08 of the client height high, in a box whose
// top is 0.11 of the height above the bottom edge.
struct LoadingLayout {
    float text_x = 0.0f, text_y = 0.0f;
    float text_width = 0.0f, text_height = 0.0f;
};
LoadingLayout loading_layout(float cw, float ch);

// The bitmap of the last paint, made from the decoded (and resampled) image, with what it was made
// for, and the decoded image itself (for another client size). release frees both, the bitmap
// through the operations that made it; a cache frees them when it goes.
struct SplashCache {
    const void* png = nullptr;
    u32 size = 0;
    img::Image32 image; // decoded from png, or empty
    i32 client_width = 0, client_height = 0;
    SplashLayout layout;
    void* bitmap = nullptr;
    void (*free_bitmap)(void* bitmap) = nullptr;
    bool shown = false; // the paint that made or drew the bitmap filled, drew and presented it

    SplashCache() = default;
    SplashCache(const SplashCache&) = delete;
    SplashCache& operator=(const SplashCache&) = delete;
    ~SplashCache() { release(); }
    void release();
};

// Paints the PNG of size bytes into the window's canvas through the display operations and
// presents it; false (nothing painted) when the image does not decode, the operations have no
// canvas or the canvas takes nothing. With a cache, the bitmap made is kept there for the next
// paint (and one kept for this image and client size is drawn without decoding).
bool draw_splash(const DisplayOps& ops, void* window, const void* png, u32 size, SplashCache* cache = nullptr);

// Whether the window shows the cache's picture of this image as a paint through these operations
// left it: the last paint with the cache drew and presented the image at the window's present
// client size. A caller that only needs the splash on screen need not paint it again.
bool splash_shown(const DisplayOps& ops, void* window, const void* png, u32 size, const SplashCache& cache);

// Decodes the PNG into the cache (released first) for the paints to come; false (logged) when it
// does not decode.
bool decode_splash(SplashCache* cache, const void* png, u32 size);

} // namespace tarnel::vesk
