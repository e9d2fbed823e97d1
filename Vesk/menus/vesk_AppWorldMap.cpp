// The world map of hex cells held by the game application: its cells built from the current
// profile's levels, the selection moved from cell to cell, and the map drawn into an area (the
// skin's "world-map" item). Odd rows sit half a cell to the right.
#include "Vesk/app/vesk_App.h"

#include "Core/log/Log.h"
#include "Engine/Render2D/r2d_Render2D.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/app/vesk_Canvas2D.h"
#include "Vesk/app/vesk_UISkin.h"

#include <algorithm>
#include <cmath>

namespace tarnel::vesk {

namespace {

// Width of a pointy-top hexagon whose side is 1; its height is 2.
constexpr f32 kSqrt3 = 1.7320508f;
// The dim "?" cells of the grid are drawn up to this many (a spread-out world draws only its
// levels then).
constexpr i64 kMaxGridCells = 1 << 16;

bool in_limit(i32 v)
{
    return v >= -WorldMapCoordLimit && v <= WorldMapCoordLimit;
}

} // namespace

// Rebuilds the cells, their bounding rectangle and the grid of unlocked positions from the current
// levels. The flags are a snapshot, so a level unlocked or completed later shows on the map only
// after another build.
void App::build_world_map_cells()
{
    _cells.clear();
    Array<SaveData::Coord> coords(mem::tmp_mem());
    const u32 n = Common::level_coords(coords);
    bool any = false;
    i32 min_c = 0, min_r = 0, max_c = 0, max_r = 0;
    for (u32 i = 0; i < n; ++i) {
        const SaveData::Coord& c = coords[i];
        // Left out before the bounds are taken, so one far level cannot stretch the map.
        if (!in_limit(c.col) || !in_limit(c.row)) {
            log::warning(Channel, "world map: level %u at (%i, %i) lies beyond +-%i, left out\n", i, c.col, c.row,
                         WorldMapCoordLimit);
            continue;
        }
        // The first accepted level seeds the bounds; starting from 0 would pull the origin in.
        // Columns 5 and 7 give a minimum of 5 and a width of 3, not 0 and 8.
        if (!any) {
            min_c = max_c = c.col;
            min_r = max_r = c.row;
            any = true;
        }
        min_c = std::min(min_c, c.col);
        max_c = std::max(max_c, c.col);
        min_r = std::min(min_r, c.row);
        max_r = std::max(max_r, c.row);
        WorldMapCell cell;
        cell.col = c.col;
        cell.row = c.row;
        cell.zone = Common::level_at(c.col, c.row);
        cell.flags = (Common::level_unlocked_at(c.col, c.row) ? WorldMapCell::Unlocked : 0u) |
                     (Common::level_is_new_at(c.col, c.row) ? WorldMapCell::New : 0u) |
                     (Common::level_complete_at(c.col, c.row) ? WorldMapCell::Complete : 0u);
        _cells.push_back(cell);
    }
    _map_origin = Vector2i(min_c, min_r);
    _map_size = any ? Vector2i(max_c - min_c + 1, max_r - min_r + 1) : Vector2i(0, 0);
    _open_grid.clear();
    // Multiplied in 64 bits, because two wide spans can overflow an i32 before the limit is
    // compared.
    const i64 grid_cells = i64(_map_size.x) * i64(_map_size.y);
    if (grid_cells > 0 && grid_cells <= kMaxGridCells && _open_grid.resize(u32(grid_cells))) {
        for (u32 i = 0; i < _open_grid.count(); ++i)
            _open_grid[i] = 0;
        // Row by row from the top left corner: with the origin at (5, 2) and a width of 3, the
        // cell (6, 4) has index (4 - 2) * 3 + 1 = 7.
        for (u32 i = 0; i < _cells.count(); ++i)
            if ((_cells[i].flags & WorldMapCell::Unlocked) != 0)
                _open_grid[u32((_cells[i].row - min_r) * _map_size.x + (_cells[i].col - min_c))] = 1;
    }
    _cell_image.construct("ui.hex-cell");
    _cell_fill_image.construct("ui.hex-cell-fill");
    // An index into the old cells means nothing after a rebuild.
    _selected_cell = 0;
}

// Moves the selection by dx columns and dy rows, and returns whether it moved. These are grid
// steps, not screen directions: the lower right neighbour is (0, 1) from an even row but (1, 1)
// from an odd one.
bool App::world_map_neighbours(i32 dx, i32 dy)
{
    if (_selected_cell >= i32(_cells.count()))
        _selected_cell = 0;
    if (_selected_cell < 0 || _cells.count() == 0)
        return false;
    const WorldMapCell& from = _cells[u32(_selected_cell)];
    const i32 col = from.col + dx, row = from.row + dy;
    // Asks for the present unlock state, not the flag stored at the last build.
    if (!Common::level_unlocked_at(col, row))
        return false;
    // The target must also be among the built cells; a level left out for its coordinates is never
    // found, and the selection stays.
    for (u32 i = 0; i < _cells.count(); ++i) {
        if (_cells[i].col == col && _cells[i].row == row) {
            _selected_cell = i32(i);
            // Selected here too, so the chosen level and the highlighted cell change together.
            Common::select_level_at(col, row);
            return true;
        }
    }
    return false;
}

void App::draw_world_map(const Vector2& pos, const Vector2& size, const Color& cell, const Color& highlight)
{
    UiRenderCanvas canvas(r2d::Render2D::instance());
    draw_world_map(pos, size, cell, highlight, canvas);
}

void App::draw_world_map(const Vector2& pos, const Vector2& size, const Color& cell, const Color& highlight,
                         UiCanvas& canvas)
{
    if (_cells.count() == 0 || _map_size.x <= 0 || _map_size.y <= 0)
        return;
    if (_selected_cell >= i32(_cells.count()))
        _selected_cell = 0;
    const f32 cols = f32(_map_size.x), rows = f32(_map_size.y);
    // Size of the map in hexagon sides: half a cell more in width for the shifted odd rows, and
    // 1.5 per row plus 0.5 to close the last. For 3 columns and 2 rows that is about 6.06 by 3.5,
    // so an area of 606 by 700 gives s near 100, limited by the width.
    const f32 grid_w = cols * kSqrt3 + 0.5f * kSqrt3, grid_h = rows * 1.5f + 0.5f;
    const f32 s = std::min(size.x / grid_w, size.y / grid_h);
    // Written as a negation so that a NaN scale returns as well as a zero or negative one.
    if (!(s > 0.0f))
        return;
    const Vector2 origin(pos.x + 0.5f * (size.x - s * grid_w), pos.y + 0.5f * (size.y - s * grid_h));
    const f32 W = s * kSqrt3, H = 2.0f * s, m = 0.07f * s;
    // The cell's box, shrunk by d on every side.
    auto box = [&](i32 c, i32 r, f32 d) {
        const i32 dc = c - _map_origin.x, dr = r - _map_origin.y;
        // The shift follows the parity of the map row r, not of dr; otherwise a map starting on an
        // odd row would shift the wrong rows. Negative odd rows also have their low bit set.
        const f32 cx = origin.x + 0.5f * W + f32(dc) * W + ((r & 1) != 0 ? 0.5f * W : 0.0f);
        const f32 cy = origin.y + 0.5f * H + f32(dr) * 0.75f * H;
        return UiBox{cx - 0.5f * W + d, cy - 0.5f * H + d, W - 2.0f * d, H - 2.0f * d};
    };
    const r2d::Font_ref font = load_fonts();
    const WorldMapColors colors = WorldMapColors::of(cell, highlight);
    // The same limit as in build_world_map_cells, which leaves the open grid empty above it.
    if (i64(_map_size.x) * i64(_map_size.y) <= kMaxGridCells) {
        const rhi::TextureFrame& frame = _cell_image.frame(0);
        for (i32 r = _map_origin.y; r < _map_origin.y + _map_size.y; ++r) {
            for (i32 c = _map_origin.x; c < _map_origin.x + _map_size.x; ++c) {
                const UiBox b = box(c, r, m);
                // Smaller layers lie nearer: 11 for the grid, 10 for its "?", 8 for open cells, 7
                // for fills, 6 for labels.
                canvas.image(frame, b.x, b.y, b.w, b.h, 11, colors.grid_cell);
                // An open level's cell is drawn over this one: a "?" under it would show through
                // its outline and run into its "New".
                const i64 at = i64(r - _map_origin.y) * _map_size.x + (c - _map_origin.x);
                // Positions beyond the grid's count are treated as not open and get their "?".
                if (at < i64(_open_grid.count()) && _open_grid[u32(at)] != 0)
                    continue;
                const UiBox q = box(c, r, 10.0f * m);
                canvas.text(font, q.x, q.y, q.w, q.h, 10, colors.grid_mark, r2d::alignCenter, "?");
            }
        }
    }
    for (u32 i = 0; i < _cells.count(); ++i) {
        const WorldMapCell& c = _cells[i];
        // A locked level has no drawing of its own: it appears only as a "?" cell above, and not
        // at all when the grid is skipped.
        if ((c.flags & WorldMapCell::Unlocked) == 0)
            continue;
        const bool selected = i32(i) == _selected_cell;
        const UiBox b = box(c.col, c.row, m);
        canvas.image(_cell_image.frame(0), b.x, b.y, b.w, b.h, 8, colors.open_cell);
        if (selected) {
            // A smaller inset than the outline's m, so the fill's box is slightly larger than the
            // outline's.
            const UiBox f = box(c.col, c.row, 0.4f * m);
            canvas.image(_cell_fill_image.frame(0), f.x, f.y, f.w, f.h, 7, colors.selected_fill);
        }
        // A won level's cell is filled faintly in the cell's colour and says so.
        if ((c.flags & WorldMapCell::Complete) != 0 && !selected) {
            const UiBox f = box(c.col, c.row, 0.4f * m);
            canvas.image(_cell_fill_image.frame(0), f.x, f.y, f.w, f.h, 7, colors.complete_fill);
        }
        // New wins when a cell carries both flags.
        const char* label = (c.flags & WorldMapCell::New) != 0        ? "New"
                            : (c.flags & WorldMapCell::Complete) != 0 ? "Done"
                                                                      : nullptr;
        // A layer nearer than the fills: the label lies over them whatever order the renderer
        // gives two textures of one layer.
        if (label != nullptr) {
            // The selected cell's label gets the larger box, inset by 3 margins instead of 4.
            const UiBox t = box(c.col, c.row, (selected ? 3.0f : 4.0f) * m);
            canvas.text(font, t.x, t.y, t.w, t.h, 6, selected ? colors.selected_label : colors.label, r2d::alignCenter,
                        label);
        }
    }
}

// Derives every colour of the map from two inputs. Labels and "?" marks are forced to full alpha,
// so they stay opaque however faint the inputs are; open_cell keeps the caller's alpha.
WorldMapColors WorldMapColors::of(const Color& cell, const Color& highlight)
{
    WorldMapColors w;
    w.grid_cell = with_alpha(cell, 0.5f);
    w.grid_mark = with_alpha(lifted(cell, 0.5f), 1.0f);
    w.open_cell = cell;
    w.complete_fill = with_alpha(cell, 0.25f);
    const f32 a = highlight.a();
    // Smoothstep of the highlight's alpha, mapped to 0.3..0.5: alpha 0 gives 0.3, 0.5 gives 0.4
    // and 1 gives 0.5. A caller that varies this alpha makes the fill pulse without it ever
    // vanishing.
    w.selected_fill = with_alpha(highlight, 0.3f + 0.2f * (3.0f * a * a - 2.0f * a * a * a));
    w.label = with_alpha(lifted(cell, 0.65f), 1.0f);
    w.selected_label = with_alpha(lifted(highlight, 0.9f), 1.0f);
    return w;
}

} // namespace tarnel::vesk
