// quen_bitmap::DrawPolygon: scan-line fill with even-odd pairing of the
// edges crossing each line, then the outline over it. Coordinates plus
// offsets must fit in an int.

#include <cstdint>
#include <utility>

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_wx/quen_bitmap.h"

namespace {

const int kMaxPolygonPoints = 1000;

// A non-horizontal edge. It joins the scan lines y_min + 1 .. y_max, its x
// advancing by slope per line.
struct Edge {
  int y_min;
  int y_max;
  int active;
  double slope;
  double cur_x;
};

// Bubble sort by cur_x; equal entries keep their order.
void sort_edges(Edge* edges, int count) {
  for (int pass = 0; pass + 1 < count; ++pass) {
    for (int i = 0; i + 1 < count - pass; ++i) {
      if (edges[i].cur_x > edges[i + 1].cur_x) std::swap(edges[i], edges[i + 1]);
    }
  }
}

}  // namespace

void quen_bitmap::DrawPolygon(int count, const wxPoint* points, int x_offset, int y_offset,
                              const quen_color& outline_color, const quen_color& fill_color) {
  if (count < 3) {
    quen_client_log(1, "Error in quen_bitmap::DrawPolygon(), only got %d points, need a minimum of 3.\n", count);
    return;
  }
  if (count >= kMaxPolygonPoints) {
    quen_client_log(1, "Error in quen_bitmap::DrawPolygon(), got %d points, max is %d.\n", count, kMaxPolygonPoints);
    return;
  }
  auto x_of = [&](int i) { return points[i].x + x_offset; };
  auto y_of = [&](int i) { return points[i].y + y_offset; };
  auto previous = [&](int i) { return i == 0 ? count - 1 : i - 1; };

  Edge edges[kMaxPolygonPoints];
  int edge_count = 0;
  int y_top = y_of(count - 1), y_bottom = y_top;
  for (int i = 0; i < count; ++i) {
    int low = previous(i), high = i;
    if (y_of(low) == y_of(high)) continue;
    if (y_of(low) > y_of(high)) std::swap(low, high);
    const double run = static_cast<double>(x_of(high)) - x_of(low);
    const double rise = static_cast<double>(y_of(high)) - y_of(low);
    edges[edge_count++] = Edge{y_of(low), y_of(high), 0, run / rise, static_cast<double>(x_of(low))};
    y_top = std::min(y_top, y_of(low));
    y_bottom = std::max(y_bottom, y_of(high));
  }
  sort_edges(edges, edge_count);

  for (int64_t line = y_top; line <= y_bottom; ++line) {
    const int y = static_cast<int>(line);
    bool pending = false;
    int left = 0;
    for (int i = 0; i < edge_count; ++i) {
      Edge& e = edges[i];
      if (e.y_min > y) continue;
      if (!e.active) {
        e.active = 1;  // Joins from the next line on.
        continue;
      }
      const int x = static_cast<int>(e.cur_x);
      if (pending) DrawLine(left, y, x, y, fill_color);
      else left = x;
      pending = !pending;
    }
    for (int i = 0; i < edge_count;) {
      Edge& e = edges[i];
      if (y >= e.y_max) {
        for (int j = i + 1; j < edge_count; ++j) edges[j - 1] = edges[j];
        --edge_count;
        continue;
      }
      if (e.y_min <= y) {
        e.y_min = y + 1;
        e.cur_x += e.slope;
      }
      ++i;
    }
    sort_edges(edges, edge_count);
  }

  for (int i = 0; i < count; ++i)
    DrawLine(x_of(i), y_of(i), x_of(previous(i)), y_of(previous(i)), outline_color);
}
