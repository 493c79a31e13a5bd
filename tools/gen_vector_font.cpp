// Index: Glyph text, Hershey strokes, Outline glyphs, Centre lines, Coverage, Writing.
// Generates the built-in vector font: strokes from the Hershey simplex faces (hershey-fonts-data), outlines from
// DejaVu Sans read with FreeType (fonts-dejavu-core) where those lack a glyph, strokes traced along the centre
// lines of Noto Sans CJK (fonts-noto-cjk: kana, CJK strokes, radicals, ideographs) and Noto Sans Phoenician
// (fonts-noto-core), and the hand-written glyphs of tools/vector_font_glyphs.txt. Writes the font folder, the
// fallback font's line table and the compressed fileball of the folder.
//
// Usage: gen_vector_font SOURCE_DIR OUT_DIR [HERSHEY_DIR [DEJAVU_TTF [CJK_FONT [PHOENICIAN_TTF]]]]
// OUT_DIR receives vector_font/ (the 33 font files), vector_font_fallback.cpp, vector_font_zball.cpp and
// vector_font_licences.txt, and with the system's fonts also vector_font.inputs, the packages they came from.
// The committed copies live in vantorlib/gui/generated/.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vantorlib/files/fileball.h"
#include "vantorlib/files/files.h"
#include "vantorlib/files/raw_file.h"
#include "vantorlib/text/string_parse.h"
#include "vantorlib/text/unicode.h"

typedef std::vector<xy_t> chain_t; // a stroke; closed outlines repeat their first point at the end

static std::map<uint32_t, std::string> glyphs; // code point to glyph text
static std::map<uint32_t, uint32_t> aliases;

// ---- Glyph text ----

static std::string num(double v)
{
	char buf[32];
	sprint_fractional_12(buf, v);
	return buf;
}

static std::string chains_to_glyph(const std::vector<chain_t> &chains)
{
	std::string pts, lines;
	int n = 0;
	for (const chain_t &c0 : chains)
	{
		// points rounded to 1/144, repeated ones dropped
		chain_t c;
		for (xy_t p : c0)
		{
			p = xy(nearbyint(p.x * 144.) / 144., nearbyint(p.y * 144.) / 144.);
			if (c.empty() || c.back().x != p.x || c.back().y != p.y) c.push_back(p);
		}
		if (c.empty()) continue;
		bool closed = c.size() > 2 && c.front().x == c.back().x && c.front().y == c.back().y;
		if (closed) c.pop_back();
		int first = n + 1;
		for (xy_t p : c) pts += "p" + std::to_string(++n) + " " + num(p.x) + " " + num(p.y) + "\n";
		if (c.size() == 1)
			lines += "lines p" + std::to_string(first) + " p" + std::to_string(first) + "\n";
		else
		{
			lines +=
			    "lines p" + std::to_string(first) + (c.size() > 2 ? " to p" : " p") + std::to_string(n);
			lines += closed ? " p" + std::to_string(first) + "\n" : "\n";
		}
	}
	std::string s = pts + lines;
	if (!s.empty()) s.pop_back();
	return s;
}

// ---- Hershey strokes ----

typedef std::vector<std::vector<chain_t>> hershey_font_t; // glyphs in file order (ASCII 32 onwards)

static hershey_font_t load_hershey(const std::string &path)
{
	hershey_font_t font;
	buffer_t b = buf_load_raw_file(path.c_str());
	if (b.buf == NULL)
	{
		fprintf(stderr, "Cannot read %s\n", path.c_str());
		exit(1);
	}
	// Records: a 5-digit number, a 3-digit count of pairs, then the pairs (the first holds the side bearings),
	// wrapped over lines
	std::string all(b.buf, b.len), body;
	free_buf(&b);
	size_t pos = 0;
	while (pos + 8 <= all.size())
	{
		int count = atoi(all.substr(pos + 5, 3).c_str());
		pos += 8;
		body.clear();
		while (pos < all.size() && (int)body.size() < 2 * count)
		{
			if (all[pos] != '\n' && all[pos] != '\r') body += all[pos];
			pos++;
		}
		while (pos < all.size() && (all[pos] == '\n' || all[pos] == '\r')) pos++;
		std::vector<chain_t> strokes(1);
		for (size_t i = 2; i + 1 < body.size(); i += 2)
		{
			if (body[i] == ' ' && body[i + 1] == 'R')
			{
				strokes.emplace_back();
				continue;
			}
			// height 21 from cap line (-12) to baseline (9), y down
			double x = (body[i] - 'R') * 6. / 21., y = (9 - (body[i + 1] - 'R')) * 6. / 21.;
			strokes.back().push_back(xy(x, y));
		}
		std::vector<chain_t> kept;
		for (auto &s : strokes)
			if (!s.empty()) kept.push_back(s);
		font.push_back(kept);
	}
	return font;
}

static void add_hershey(const hershey_font_t &h, char slot, uint32_t cp)
{
	size_t i = (size_t)(slot - 32);
	if (i >= h.size()) return;
	std::vector<chain_t> g = h[i];
	if (cp >= '0' && cp <= '9') // digits narrowed to fit a cell of 4 units
	{
		double x0 = 0., x1 = 0.;
		for (auto &c : g)
			for (xy_t p : c) x0 = fmin(x0, p.x), x1 = fmax(x1, p.x);
		if (x1 - x0 > 3.95)
			for (auto &c : g)
				for (xy_t &p : c) p.x *= 3.95 / (x1 - x0);
	}
	glyphs[cp] = chains_to_glyph(g);
}

// ---- Outline glyphs ----

typedef struct
{
	std::vector<chain_t> contours;
	xy_t last;
} outline_ctx_t;

static int ol_move(const FT_Vector *to, void *u)
{
	outline_ctx_t *c = (outline_ctx_t *)u;
	c->contours.emplace_back();
	c->last = xy(to->x, to->y);
	c->contours.back().push_back(c->last);
	return 0;
}

static int ol_line(const FT_Vector *to, void *u)
{
	outline_ctx_t *c = (outline_ctx_t *)u;
	c->last = xy(to->x, to->y);
	c->contours.back().push_back(c->last);
	return 0;
}

static int ol_conic(const FT_Vector *ctl, const FT_Vector *to, void *u)
{
	outline_ctx_t *c = (outline_ctx_t *)u;
	xy_t p0 = c->last, p1 = xy(ctl->x, ctl->y), p2 = xy(to->x, to->y);
	for (int k = 1; k <= 8; k++)
	{
		double t = k / 8., a = (1 - t) * (1 - t), b = 2 * t * (1 - t), d = t * t;
		c->contours.back().push_back(xy(a * p0.x + b * p1.x + d * p2.x, a * p0.y + b * p1.y + d * p2.y));
	}
	c->last = p2;
	return 0;
}

static int ol_cubic(const FT_Vector *c1, const FT_Vector *c2, const FT_Vector *to, void *u)
{
	outline_ctx_t *c = (outline_ctx_t *)u;
	xy_t p0 = c->last, p1 = xy(c1->x, c1->y), p2 = xy(c2->x, c2->y), p3 = xy(to->x, to->y);
	for (int k = 1; k <= 10; k++)
	{
		double t = k / 10., s = 1 - t;
		double a = s * s * s, b = 3 * s * s * t, d = 3 * s * t * t, e = t * t * t;
		c->contours.back().push_back(
		    xy(a * p0.x + b * p1.x + d * p2.x + e * p3.x, a * p0.y + b * p1.y + d * p2.y + e * p3.y));
	}
	c->last = p3;
	return 0;
}

static double seg_dist(xy_t p, xy_t a, xy_t b)
{
	double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
	double t = l2 > 0. ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0.;
	t = t < 0. ? 0. : t > 1. ? 1. : t;
	return hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

static void simplify_rec(const chain_t &c, size_t i0, size_t i1, double tol, std::vector<bool> &keep)
{
	double best = -1.;
	size_t bi = i0;
	for (size_t i = i0 + 1; i < i1; i++)
	{
		double d = seg_dist(c[i], c[i0], c[i1]);
		if (d > best) best = d, bi = i;
	}
	if (best > tol)
	{
		keep[bi] = true;
		simplify_rec(c, i0, bi, tol, keep);
		simplify_rec(c, bi, i1, tol, keep);
	}
}

// Douglas-Peucker over a closed contour, split at its first point and the point farthest from it
static chain_t simplify_closed(const chain_t &c, double tol)
{
	if (c.size() < 4) return c;
	std::vector<bool> keep(c.size(), false);
	size_t far = 0;
	double fd = -1.;
	for (size_t i = 0; i < c.size(); i++)
	{
		double d = hypot(c[i].x - c[0].x, c[i].y - c[0].y);
		if (d > fd) fd = d, far = i;
	}
	keep[0] = keep[far] = keep[c.size() - 1] = true;
	simplify_rec(c, 0, far, tol, keep);
	simplify_rec(c, far, c.size() - 1, tol, keep);
	chain_t r;
	for (size_t i = 0; i < c.size(); i++)
		if (keep[i]) r.push_back(c[i]);
	return r;
}

static int is_mark(uint32_t cp)
{
	unicode_data_t d = get_unicode_data(cp);
	return d.codepoint == cp && (d.category == uccat_Mn || d.category == uccat_Me);
}

// The outline of cp in glyph units, centred, marks moved above the capitals or below the baseline, kept
// within +-12 and above -2; 0 when the face lacks it.
static int add_outline(FT_Face face, uint32_t cp)
{
	FT_UInt gi = FT_Get_Char_Index(face, cp);
	if (gi == 0 || FT_Load_Glyph(face, gi, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING)) return 0;
	if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face->glyph->outline.n_points == 0) return 0;
	outline_ctx_t c = {};
	FT_Outline_Funcs funcs = {ol_move, ol_line, ol_conic, ol_cubic, 0, 0};
	FT_Outline_Decompose(&face->glyph->outline, &funcs, &c);

	const double s = 6. / 1493.; // the face's capital height
	double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
	for (auto &ct : c.contours)
		for (xy_t &p : ct)
		{
			p = xy(p.x * s, p.y * s);
			x0 = fmin(x0, p.x), x1 = fmax(x1, p.x), y0 = fmin(y0, p.y), y1 = fmax(y1, p.y);
		}
	double cx = (x0 + x1) / 2., k = 1., dy = 0.;
	if (is_mark(cp) && y0 > 2.) // above: into 6;8 to 7;8
	{
		k = fmin(1., 1. / (y1 - y0));
		dy = 6. + 8. / 12. - y0 * k;
	}
	else if (is_mark(cp) && y1 < 0.5) // below: from -0;3 down
	{
		k = fmin(1., 1.5 / (y1 - y0));
		dy = -0.25 - y1 * k;
	}
	double lo = y0 * k + dy, hi = y1 * k + dy, half = (x1 - x0) / 2. * k;
	double fit = 1.;
	if (lo < -1.95) fit = fmin(fit, -1.95 / lo);
	if (hi > 11.9) fit = fmin(fit, 11.9 / hi);
	if (half > 11.9) fit = fmin(fit, 11.9 / half);

	std::vector<chain_t> out;
	size_t total = 0;
	for (double tol = 0.05;; tol *= 1.5) // 0.1 pixel at the usual text sizes
	{
		out.clear();
		total = 0;
		for (auto &ct : c.contours)
		{
			chain_t t;
			for (xy_t p : ct) t.push_back(xy((p.x - cx) * k * fit, (p.y * k + dy) * fit));
			if (t.size() > 1 && (t.front().x != t.back().x || t.front().y != t.back().y))
				t.push_back(t.front());
			chain_t r = simplify_closed(t, tol);
			total += r.size();
			out.push_back(r);
		}
		if (total <= 300) break;
	}
	glyphs[cp] = chains_to_glyph(out);
	return 1;
}

// ---- Centre lines ----

// Strokes along the centre lines of a filled glyph: the glyph rendered at px pixels per em, thinned to a skeleton
// one pixel wide, traced between its ends and junctions, short spurs pruned, free ends carried out to the ink's
// edge, then smoothed and simplified. Coordinates in pixels, y up from the baseline.

typedef struct
{
	int a, b;              // nodes at both ends; -1 for a closed loop
	std::vector<xy_t> pts; // the points between them
	bool alive;
} stroke_edge_t;

typedef struct
{
	std::vector<xy_t> node;
	std::vector<double> half_width; // the ink's half width at the node, in pixels
	std::vector<bool> dot;          // a lone pixel, kept without edges
	std::vector<stroke_edge_t> edge;
} stroke_graph_t;

typedef struct
{
	int w, h, left, top; // pixel (i, j) has its centre at (left + i + 0.5, top - j - 0.5)
	std::vector<uint8_t> ink, skel;
	std::vector<float> dist; // distance from an ink pixel to the nearest blank one
} glyph_mask_t;

static const int NB_DX[8] = {0, 1, 1, 1, 0, -1, -1, -1}, NB_DY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// The glyph's ink at px pixels per em with its distance map and its skeleton; 0 when the face lacks cp
static int render_mask(FT_Face face, uint32_t cp, int px, glyph_mask_t &m)
{
	FT_UInt gi = FT_Get_Char_Index(face, cp);
	if (gi == 0 || FT_Set_Pixel_Sizes(face, 0, px) || FT_Load_Glyph(face, gi, FT_LOAD_NO_HINTING | FT_LOAD_RENDER))
		return 0;
	const FT_Bitmap &bm = face->glyph->bitmap;
	if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.rows == 0 || bm.width == 0) return 0;
	const int margin = 3;
	m.w = bm.width + 2 * margin, m.h = bm.rows + 2 * margin;
	m.left = face->glyph->bitmap_left - margin, m.top = face->glyph->bitmap_top + margin;
	m.ink.assign((size_t)m.w * m.h, 0);
	for (unsigned j = 0; j < bm.rows; j++)
		for (unsigned i = 0; i < bm.width; i++)
			m.ink[(j + margin) * m.w + i + margin] = bm.buffer[j * bm.pitch + i] >= 128;

	// two-pass chamfer distance
	m.dist.assign(m.ink.size(), 0.f);
	for (size_t i = 0; i < m.ink.size(); i++) m.dist[i] = m.ink[i] ? 1e9f : 0.f;
	const float d1 = 1.f, d2 = 1.4142f;
	for (int y = 1; y < m.h - 1; y++)
		for (int x = 1; x < m.w - 1; x++)
		{
			float &d = m.dist[y * m.w + x];
			d = fminf(d, fminf(m.dist[y * m.w + x - 1] + d1, m.dist[(y - 1) * m.w + x] + d1));
			d = fminf(d, fminf(m.dist[(y - 1) * m.w + x - 1] + d2, m.dist[(y - 1) * m.w + x + 1] + d2));
		}
	for (int y = m.h - 2; y > 0; y--)
		for (int x = m.w - 2; x > 0; x--)
		{
			float &d = m.dist[y * m.w + x];
			d = fminf(d, fminf(m.dist[y * m.w + x + 1] + d1, m.dist[(y + 1) * m.w + x] + d1));
			d = fminf(d, fminf(m.dist[(y + 1) * m.w + x + 1] + d2, m.dist[(y + 1) * m.w + x - 1] + d2));
		}

	// Zhang-Suen thinning
	m.skel = m.ink;
	std::vector<int> del;
	for (bool changed = true; changed;)
	{
		changed = false;
		for (int pass = 0; pass < 2; pass++)
		{
			del.clear();
			for (int y = 1; y < m.h - 1; y++)
				for (int x = 1; x < m.w - 1; x++)
				{
					if (!m.skel[y * m.w + x]) continue;
					int p[8], b = 0, a = 0;
					for (int k = 0; k < 8; k++)
						b += p[k] = m.skel[(y + NB_DY[k]) * m.w + x + NB_DX[k]];
					for (int k = 0; k < 8; k++) a += !p[k] && p[(k + 1) & 7];
					if (b < 2 || b > 6 || a != 1) continue;
					// p[0] north, p[2] east, p[4] south, p[6] west
					if (pass == 0 && ((p[0] && p[2] && p[4]) || (p[2] && p[4] && p[6]))) continue;
					if (pass == 1 && ((p[0] && p[2] && p[6]) || (p[0] && p[4] && p[6]))) continue;
					del.push_back(y * m.w + x);
				}
			for (int i : del) m.skel[i] = 0;
			changed |= !del.empty();
		}
	}
	return 1;
}

static xy_t mask_point(const glyph_mask_t &m, int i) { return xy(m.left + i % m.w + 0.5, m.top - i / m.w - 0.5); }

// Skeleton neighbours: a diagonal step only where no pixel beside both makes it a corner of a staircase
static int skel_links(const glyph_mask_t &m, int i, int out[8])
{
	int n = 0, x = i % m.w, y = i / m.w;
	for (int k = 0; k < 8; k++)
	{
		int nx = x + NB_DX[k], ny = y + NB_DY[k];
		if (!m.skel[ny * m.w + nx]) continue;
		if ((k & 1) && (m.skel[y * m.w + nx] || m.skel[ny * m.w + x])) continue;
		out[n++] = ny * m.w + nx;
	}
	return n;
}

static double polyline_length(const std::vector<xy_t> &p)
{
	double l = 0.;
	for (size_t i = 1; i < p.size(); i++) l += hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
	return l;
}

// The whole polyline of an edge from its node a to its node b (closed loops repeat their first point)
static std::vector<xy_t> edge_polyline(const stroke_graph_t &g, const stroke_edge_t &e)
{
	std::vector<xy_t> p;
	if (e.a >= 0) p.push_back(g.node[e.a]);
	p.insert(p.end(), e.pts.begin(), e.pts.end());
	if (e.b >= 0)
		p.push_back(g.node[e.b]);
	else if (!p.empty())
		p.push_back(p.front());
	return p;
}

// The skeleton as a graph: its ends, junctions and lone pixels as nodes, the pixel runs between them as edges,
// and closed loops without a node
static stroke_graph_t trace_skeleton(const glyph_mask_t &m)
{
	stroke_graph_t g;
	const int n = m.w * m.h;
	std::vector<int> node_of(n, -1);
	int lk[8];
	// junction pixels that touch form one node; ends and lone pixels are nodes of their own
	for (int i = 0; i < n; i++)
	{
		if (!m.skel[i] || node_of[i] >= 0) continue;
		int deg = skel_links(m, i, lk);
		if (deg == 2) continue;
		int id = (int)g.node.size();
		std::vector<int> cluster = {i};
		node_of[i] = id;
		for (size_t c = 0; deg > 2 && c < cluster.size(); c++)
		{
			int cn = skel_links(m, cluster[c], lk);
			for (int k = 0; k < cn; k++)
			{
				int q = lk[k], t[8];
				if (node_of[q] < 0 && skel_links(m, q, t) > 2) node_of[q] = id, cluster.push_back(q);
			}
		}
		xy_t s = xy(0., 0.);
		double hw = 0.;
		for (int c : cluster)
		{
			xy_t p = mask_point(m, c);
			s.x += p.x, s.y += p.y;
			hw = fmax(hw, m.dist[c]);
		}
		g.node.push_back(xy(s.x / cluster.size(), s.y / cluster.size()));
		g.half_width.push_back(hw);
		g.dot.push_back(deg == 0);
	}

	std::vector<uint8_t> used(n, 0);
	std::set<std::pair<int, int>> direct;
	for (int i = 0; i < n; i++)
	{
		if (!m.skel[i] || node_of[i] < 0) continue;
		int deg = skel_links(m, i, lk);
		int first[8];
		memcpy(first, lk, sizeof first);
		for (int k = 0; k < deg; k++)
		{
			int q = first[k];
			if (node_of[q] >= 0)
			{
				if (node_of[q] != node_of[i] &&
				    direct.insert({std::min(node_of[i], node_of[q]), std::max(node_of[i], node_of[q])})
				        .second)
					g.edge.push_back({node_of[i], node_of[q], {}, true});
				continue;
			}
			if (used[q]) continue;
			stroke_edge_t e = {node_of[i], -1, {}, true};
			int prev = i, cur = q;
			for (;;)
			{
				e.pts.push_back(mask_point(m, cur));
				used[cur] = 1;
				int cn = skel_links(m, cur, lk), next = -1;
				for (int c = 0; c < cn; c++)
					if (lk[c] != prev && (node_of[lk[c]] >= 0 || !used[lk[c]])) next = lk[c];
				if (next < 0) break; // cannot happen on a clean skeleton
				prev = cur, cur = next;
				if (node_of[cur] >= 0)
				{
					e.b = node_of[cur];
					break;
				}
			}
			if (e.b < 0) continue;
			// a tiny loop back into the junction it left is thinning noise
			if (e.a == e.b && e.pts.size() < 2. * g.half_width[e.a] + 2.) continue;
			g.edge.push_back(e);
		}
	}
	// closed loops without a node
	for (int i = 0; i < n; i++)
	{
		if (!m.skel[i] || node_of[i] >= 0 || used[i]) continue;
		stroke_edge_t e = {-1, -1, {}, true};
		int prev = -1, cur = i;
		while (cur >= 0 && !used[cur])
		{
			e.pts.push_back(mask_point(m, cur));
			used[cur] = 1;
			int cn = skel_links(m, cur, lk), next = -1;
			for (int c = 0; c < cn; c++)
				if (lk[c] != prev && !used[lk[c]]) next = lk[c];
			prev = cur, cur = next;
		}
		if (e.pts.size() >= 3) g.edge.push_back(e);
	}
	return g;
}

static std::vector<int> node_degrees(const stroke_graph_t &g)
{
	std::vector<int> deg(g.node.size(), 0);
	for (const stroke_edge_t &e : g.edge)
		if (e.alive && e.a >= 0) deg[e.a]++, deg[e.b]++;
	return deg;
}

// Joins the two edges at every node of degree 2 into one
static void merge_through(stroke_graph_t &g)
{
	for (int nd = 0; nd < (int)g.node.size(); nd++)
	{
		std::vector<int> at;
		for (int k = 0; k < (int)g.edge.size(); k++)
		{
			const stroke_edge_t &e = g.edge[k];
			if (!e.alive) continue;
			if (e.a == nd) at.push_back(k);
			if (e.b == nd) at.push_back(k);
		}
		if (at.size() != 2) continue;
		if (at[0] == at[1]) // a loop through the node becomes a closed loop
		{
			stroke_edge_t &e = g.edge[at[0]];
			e.pts.insert(e.pts.begin(), g.node[nd]);
			e.a = e.b = -1;
			continue;
		}
		stroke_edge_t e1 = g.edge[at[0]], e2 = g.edge[at[1]];
		if (e1.b != nd) std::reverse(e1.pts.begin(), e1.pts.end()), std::swap(e1.a, e1.b);
		if (e2.a != nd) std::reverse(e2.pts.begin(), e2.pts.end()), std::swap(e2.a, e2.b);
		stroke_edge_t j = {e1.a, e2.b, e1.pts, true};
		j.pts.push_back(g.node[nd]);
		j.pts.insert(j.pts.end(), e2.pts.begin(), e2.pts.end());
		g.edge[at[0]].alive = g.edge[at[1]].alive = false;
		if (j.a == j.b && j.a == nd) j.a = j.b = -1;
		g.edge.push_back(j);
	}
}

// Removes, all at once, the branches from a junction to a free end that are short against the stroke's width
static void prune_spurs(stroke_graph_t &g, double k)
{
	std::vector<int> deg = node_degrees(g);
	std::vector<int> spur(g.edge.size(), 0);
	for (size_t i = 0; i < g.edge.size(); i++)
	{
		const stroke_edge_t &e = g.edge[i];
		if (!e.alive || e.a < 0 || e.a == e.b) continue;
		int end = deg[e.a] == 1 ? e.a : deg[e.b] == 1 ? e.b : -1;
		int junction = end == e.a ? e.b : e.a;
		if (end < 0 || deg[junction] < 3) continue;
		if (polyline_length(edge_polyline(g, e)) < k * g.half_width[junction] + 1.) spur[i] = 1;
	}
	// a junction keeps its longest branch when all of them would go
	for (size_t nd = 0; nd < g.node.size(); nd++)
	{
		int kept = 0, longest = -1;
		double best = -1.;
		for (size_t i = 0; i < g.edge.size(); i++)
		{
			const stroke_edge_t &e = g.edge[i];
			if (!e.alive || (e.a != (int)nd && e.b != (int)nd)) continue;
			if (!spur[i]) kept++;
			double l = polyline_length(edge_polyline(g, e));
			if (l > best) best = l, longest = (int)i;
		}
		if (kept == 0 && longest >= 0) spur[longest] = 0;
	}
	for (size_t i = 0; i < g.edge.size(); i++)
		if (spur[i]) g.edge[i].alive = false;
	merge_through(g);
}

// Carries every free end on along its direction to near the edge of the ink
static void extend_ends(stroke_graph_t &g, const glyph_mask_t &m)
{
	std::vector<int> deg = node_degrees(g);
	auto inked = [&](xy_t p)
	{
		int x = (int)floor(p.x - m.left), y = (int)floor(m.top - p.y);
		return x >= 0 && y >= 0 && x < m.w && y < m.h && m.ink[y * m.w + x];
	};
	for (stroke_edge_t &e : g.edge)
	{
		if (!e.alive || e.a < 0) continue;
		for (int side = 0; side < 2; side++)
		{
			int nd = side ? e.b : e.a;
			if (deg[nd] != 1) continue;
			std::vector<xy_t> p = edge_polyline(g, e);
			if (side) std::reverse(p.begin(), p.end());
			// the direction over the last few pixels
			xy_t end = p[0], back = p[0];
			for (size_t i = 1; i < p.size(); i++)
			{
				back = p[i];
				if (hypot(back.x - end.x, back.y - end.y) >= 4.) break;
			}
			double dx = end.x - back.x, dy = end.y - back.y, l = hypot(dx, dy);
			if (l <= 0.) continue;
			dx /= l, dy /= l;
			double t = 0.;
			while (t < 20. && inked(xy(end.x + dx * (t + 0.25), end.y + dy * (t + 0.25)))) t += 0.25;
			t = fmax(0., t - 0.5 * g.half_width[nd]);
			g.node[nd] = xy(end.x + dx * t, end.y + dy * t);
		}
	}
}

static std::vector<xy_t> simplify_open(const std::vector<xy_t> &c, double tol)
{
	if (c.size() < 3) return c;
	std::vector<bool> keep(c.size(), false);
	keep.front() = keep.back() = true;
	simplify_rec(c, 0, c.size() - 1, tol, keep);
	std::vector<xy_t> r;
	for (size_t i = 0; i < c.size(); i++)
		if (keep[i]) r.push_back(c[i]);
	return r;
}

// Smooths each edge's inner points and simplifies them within tol pixels
static void smooth_edges(stroke_graph_t &g, double tol)
{
	for (stroke_edge_t &e : g.edge)
	{
		if (!e.alive) continue;
		std::vector<xy_t> p = edge_polyline(g, e);
		bool closed = e.a < 0;
		if (closed) p.pop_back();
		for (int pass = 0; pass < 2; pass++)
		{
			std::vector<xy_t> q = p;
			size_t n = p.size();
			for (size_t i = 0; i < n; i++)
			{
				if (!closed && (i == 0 || i + 1 == n)) continue;
				xy_t a = p[(i + n - 1) % n], b = p[(i + 1) % n];
				q[i] = xy((a.x + 2. * p[i].x + b.x) / 4., (a.y + 2. * p[i].y + b.y) / 4.);
			}
			p = q;
		}
		if (closed)
		{
			p.push_back(p.front());
			p = simplify_closed(p, tol);
			if (p.size() > 1) p.pop_back();
			e.pts = p;
		}
		else
		{
			p = simplify_open(p, tol);
			e.pts.assign(p.begin() + 1, p.end() - 1);
		}
	}
}

// Glyph text of a stroke graph mapped through x' = x k - cx, y' = y k + dy: the nodes first, then each edge's
// inner points, and one "lines" command per edge
static std::string graph_to_glyph(const stroke_graph_t &g, double k, double cx, double dy, double grid)
{
	auto map = [&](xy_t p)
	{ return xy(nearbyint((p.x * k - cx) * grid) / grid, nearbyint((p.y * k + dy) * grid) / grid); };
	std::string pts, lines;
	int n = 0;
	auto add = [&](xy_t p)
	{
		pts += "p" + std::to_string(++n) + " " + num(p.x) + " " + num(p.y) + "\n";
		return n;
	};
	std::vector<int> deg = node_degrees(g), slot(g.node.size(), 0);
	std::vector<xy_t> mapped(g.node.size());
	for (size_t i = 0; i < g.node.size(); i++)
		if (deg[i] > 0 || g.dot[i])
		{
			mapped[i] = map(g.node[i]);
			slot[i] = add(mapped[i]);
			if (deg[i] == 0)
				lines += "lines p" + std::to_string(slot[i]) + " p" + std::to_string(slot[i]) + "\n";
		}
	for (const stroke_edge_t &e : g.edge)
	{
		if (!e.alive) continue;
		std::vector<xy_t> inner;
		xy_t last = e.a >= 0 ? mapped[e.a] : xy(NAN, NAN);
		for (xy_t p : e.pts)
		{
			xy_t q = map(p);
			if (q.x == last.x && q.y == last.y) continue;
			inner.push_back(q);
			last = q;
		}
		if (e.b >= 0 && !inner.empty() && inner.back().x == mapped[e.b].x && inner.back().y == mapped[e.b].y)
			inner.pop_back();
		if (e.a < 0 && inner.size() > 1 && inner.back().x == inner.front().x &&
		    inner.back().y == inner.front().y)
			inner.pop_back();
		if (e.a < 0 && inner.size() < 2) continue;
		int first = n + 1;
		for (xy_t p : inner) add(p);
		std::string l = "lines";
		if (e.a >= 0) l += " p" + std::to_string(slot[e.a]);
		if (!inner.empty()) l += " p" + std::to_string(first);
		if (inner.size() > 1) l += (inner.size() > 2 ? " to p" : " p") + std::to_string(n);
		if (e.a >= 0) l += " p" + std::to_string(slot[e.b]);
		if (e.a < 0) l += " p" + std::to_string(first);
		lines += l + "\n";
	}
	std::string s = pts + lines;
	if (!s.empty()) s.pop_back();
	return s;
}

// The centre lines of cp from a filled face, em_units glyph units to the em, raised by dy and centred on its ink;
// 0 when the face lacks the glyph
static int add_centre_lines(FT_Face face, uint32_t cp, double em_units, double dy)
{
	const int px = 96;
	glyph_mask_t m;
	if (!render_mask(face, cp, px, m)) return 0;
	stroke_graph_t g = trace_skeleton(m);
	merge_through(g);
	prune_spurs(g, 2.);
	prune_spurs(g, 2.);
	extend_ends(g, m);
	smooth_edges(g, 0.6);
	double k = em_units / px, x0 = 1e9, x1 = -1e9;
	for (const stroke_edge_t &e : g.edge)
		if (e.alive)
			for (xy_t p : edge_polyline(g, e)) x0 = fmin(x0, p.x), x1 = fmax(x1, p.x);
	for (size_t i = 0; i < g.node.size(); i++)
		if (g.dot[i]) x0 = fmin(x0, g.node[i].x), x1 = fmax(x1, g.node[i].x);
	if (x0 > x1) return 0;
	glyphs[cp] = graph_to_glyph(g, k, (x0 + x1) / 2. * k, dy, 48.);
	return 1;
}

// ---- Coverage ----

// Component forms of the radicals supplement
static const uint32_t cjk_radicals[] = {0x2E85, 0x2E8C, 0x2E96, 0x2E98, 0x2EA1, 0x2EA3, 0x2EA8,
                                        0x2EAE, 0x2EBC, 0x2EBE, 0x2EC2, 0x2ECC, 0x2ECF, 0x2ED6};

// Numbers, days, directions and common words; those written by hand copy the strokes
static const uint32_t cjk_ideographs[] = {
    0x4E00, 0x4E03, 0x4E07, 0x4E09, 0x4E0A, 0x4E0B, 0x4E2D, 0x4E5D, 0x4E8C, 0x4E94, 0x4EBA, 0x4ECA, 0x5165, 0x516B,
    0x516D, 0x5186, 0x51FA, 0x5206, 0x529B, 0x5341, 0x5343, 0x53E3, 0x53E4, 0x53F3, 0x540D, 0x56DB, 0x571F, 0x5927,
    0x5929, 0x5973, 0x5B50, 0x5B57, 0x5C0F, 0x5C71, 0x5DDD, 0x5DE5, 0x5DE6, 0x5E74, 0x624B, 0x6587, 0x65B0, 0x65E5,
    0x6642, 0x6708, 0x6728, 0x672C, 0x6C17, 0x6C34, 0x706B, 0x738B, 0x751F, 0x7530, 0x767D, 0x767E, 0x76EE, 0x77F3,
    0x7A7A, 0x8272, 0x8DB3, 0x91D1, 0x9577, 0x958B, 0x9593, 0x96E8, 0x97F3, 0x9AD8};

// Building blocks for ideographs, in the ideographs' em box: the hair strokes, one stroke written once and
// repeated through sub-glyphs; a mouth on the left; a lid; a crown
static const struct
{
	uint32_t cp;
	const char *text;
} private_cjk[] = {
    {0x10A000, "subglyph 1\np1 1;3 6\np2 -1;3 4;3\nlines p1 p2\nsubend\n"
               "subglyph 2\ncopy 10A000 1\ncopy 10A000 1\nmove last 0 -1;9\nsubend\n"
               "copy 10A000 2\ncopy 10A000 1\nmove last 0 -3;6\nscale last 1;4 1;4 1;6 2;3"},
    {0x10A001, "rect p1 -3 1;6 -0;9 4;6\nlines p1 p2 p4 p3 p1"},
    {0x10A002, "p1 0 6;4\np2 0;3 5;6\nlines p1 p2\np3 -3 5;3\np4 3 5;3\nlines p3 p4"},
    {0x10A003, "p1 -2;9 4;3\np2 -2;9 5;6\np3 2;9 5;6\np4 2;6 4;3\nlines p1 to p4"},
};

static double phoenician_cap_height(FT_Face face)
{
	// the height of aleph's ink
	FT_UInt gi = FT_Get_Char_Index(face, 0x10900);
	if (gi && !FT_Load_Glyph(face, gi, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING))
	{
		FT_BBox bb;
		FT_Outline_Get_CBox(&face->glyph->outline, &bb);
		return (double)(bb.yMax - bb.yMin);
	}
	return 0.7 * face->units_per_EM;
}

// Glyph text that copies other letters: each scaled by k and moved to (dx, dy)
static std::string copies(const std::vector<uint32_t> &cps, double k, double step, double dy)
{
	std::string t;
	double x = -step * (cps.size() - 1) / 2.;
	for (uint32_t cp : cps)
	{
		char c[16];
		snprintf(c, sizeof c, cp >= 0x21 && cp < 0x7F ? "'%c'" : "%X", cp);
		t += "copy " + std::string(c) + "\nscale last " + num(k) + "\nmove last " + num(x) + " " + num(dy) +
		     "\n";
		x += step;
	}
	return t;
}

static std::vector<uint32_t> digits_of(int n)
{
	std::vector<uint32_t> d;
	for (char c : std::to_string(n)) d.push_back((uint32_t)c);
	return d;
}

// Superscripts and subscripts, circled numbers and capitals, control pictures and the combining small letters,
// all from the Latin glyphs
static void add_composed()
{
	const char *sup = "0i  456789+-=()n";
	for (int i = 0; i < 16; i++)
		if (sup[i] != ' ' && sup[i] != 'i')
		{
			uint32_t c = sup[i] == 'n' ? 0xF006E : sup[i] == '-' ? 0x2212 : (uint32_t)sup[i];
			glyphs[0x2070 + i] = copies({c}, 7. / 12., 0., 3. + 2. / 12.);
			// parentheses reach below the baseline already: lowered less to stay above -2
			double low = sup[i] == '(' || sup[i] == ')' ? -0.75 : -1.5;
			if (sup[i] != 'n') glyphs[0x2080 + i] = copies({c}, 7. / 12., 0., low);
		}
	for (uint32_t i = 1; i <= 3; i++) glyphs[0x2080 + i] = copies({'0' + i}, 7. / 12., 0., -1.5);
	glyphs[0xB9] = copies({'1'}, 7. / 12., 0., 3. + 2. / 12.);
	glyphs[0xB2] = copies({'2'}, 7. / 12., 0., 3. + 2. / 12.);
	glyphs[0xB3] = copies({'3'}, 7. / 12., 0., 3. + 2. / 12.);

	const std::string ring = "circle p1 p24 24 3;3 0 3 0\nlines p1 to p24 p1\n";
	for (int n = 1; n <= 20; n++)
	{
		std::vector<uint32_t> d = digits_of(n);
		double k = d.size() == 1 ? 0.6 : 0.45;
		glyphs[0x2460 + n - 1] = ring + copies(d, k, 2.2 * k / 0.6 * 0.9, 1.2 + (0.6 - k) * 3.);
	}
	for (int i = 0; i < 26; i++) glyphs[0x24B6 + i] = ring + copies({(uint32_t)('A' + i)}, 0.6, 0., 1.2);
	glyphs[0x24EA] = ring + copies({'0'}, 0.6, 0., 1.2);

	// the combining small letters above the capitals, and arrowheads above and below
	const char *small = "aeioucdhmrtvx";
	for (int i = 0; small[i]; i++)
		glyphs[0x363 + i] = copies({0xF0000 + (uint32_t)small[i]}, 0.4, 0., 6. + 8. / 12.);
	glyphs[0x350] = copies({'>'}, 0.3, 0., 6. + 8. / 12.);
	glyphs[0x355] = copies({'>'}, 0.3, 0., -1.75);

	const std::string square = "rect p1 -3 -0;6 3 6;6\nlines p1 p2 p4 p3 p1\n";
	struct
	{
		uint32_t cp;
		const char *name;
	} pictures[] = {{0x2400, "NUL"}, {0x2409, "HT"}, {0x240A, "LF"}, {0x240D, "CR"}, {0x2421, "DEL"}};
	for (auto &p : pictures)
	{
		std::vector<uint32_t> l;
		for (const char *c = p.name; *c; c++) l.push_back((uint32_t)*c);
		double k = l.size() == 2 ? 0.5 : 0.36;
		glyphs[p.cp] = square + copies(l, k, 6. * k, 3. - 3. * k);
	}
	for (auto &g : glyphs)
		if (!g.second.empty() && g.second.back() == '\n') g.second.pop_back();
}

// Assigned in the full character database (the built-in table holds only some blocks)
static unicode_data_t *ucd;
static unicode_lut_index_t **ucd_lut;
static int assigned(uint32_t cp)
{
	if (ucd_lut == NULL || ucd_lut[cp >> UNICODE_LUT_PAGE_BITS] == NULL) return 0;
	unicode_lut_index_t i = ucd_lut[cp >> UNICODE_LUT_PAGE_BITS][cp & (UNICODE_LUT_PAGE_SIZE - 1)];
	return i > 0 || (i == 0 && cp == 0);
}

// Drawable through the fallbacks of the text drawer, which reads the built-in character table
static int drawable(uint32_t cp, int depth = 0)
{
	if (depth > 8 || cp == 0) return 0;
	if (glyphs.count(cp)) return 1;
	if (aliases.count(cp)) return drawable(aliases[cp], depth + 1);
	unicode_data_t d = get_unicode_data(cp);
	if (d.codepoint != cp) return 0;
	if (d.decomposition[0] && (drawable(d.decomposition[0], depth + 1) || drawable(d.decomposition[1], depth + 1)))
		return 1;
	if (d.uppercase && d.uppercase != cp) return drawable(d.uppercase, depth + 1);
	return 0;
}

static void load_block_text(const std::string &path, std::map<uint32_t, std::string> &out)
{
	buffer_t b = buf_load_raw_file_dos_conv(path.c_str());
	if (b.buf == NULL)
	{
		fprintf(stderr, "Cannot read %s\n", path.c_str());
		exit(1);
	}
	uint32_t cp = 0;
	bool open = false;
	for (char *line = strtok(b.buf, "\n"); line; line = strtok(NULL, "\n"))
	{
		while (*line == '\t' || *line == ' ') line++;
		if (strncmp(line, "glyph ", 6) == 0)
		{
			cp = line[6] == '\'' ? (unsigned char)line[7] : (uint32_t)strtoul(&line[6], NULL, 16);
			out[cp] = "";
			open = true;
		}
		else if (open && *line)
			out[cp] += (out[cp].empty() ? "" : "\n") + std::string(line);
	}
	free_buf(&b);
}

static void load_substitutions(const std::string &path)
{
	buffer_t b = buf_load_raw_file_dos_conv(path.c_str());
	for (char *line = b.buf ? strtok(b.buf, "\n") : NULL; line; line = strtok(NULL, "\n"))
	{
		unsigned int cp;
		char t[16];
		if (sscanf(line, "%X = %15s", &cp, t) != 2) continue;
		aliases[cp] = t[0] == '\'' ? (unsigned char)t[1] : (uint32_t)strtoul(t, NULL, 16);
	}
	free_buf(&b);
}

// ---- Writing ----

typedef struct
{
	const char *name;
	uint32_t lo, hi;
} block_t;

static const block_t blocks[] = {
    {"basic_latin.txt", 0x20, 0x7F},
    {"latin_sup.txt", 0x80, 0xFF},
    {"latin_extA.txt", 0x100, 0x17F},
    {"latin_extB.txt", 0x180, 0x24F},
    {"ipa.txt", 0x250, 0x2AF},
    {"combining_diacritical_marks.txt", 0x300, 0x36F},
    {"greek.txt", 0x370, 0x3FF},
    {"cyrillic.txt", 0x400, 0x52F},
    {"armenian.txt", 0x530, 0x58F},
    {"hebrew.txt", 0x590, 0x5FF},
    {"arabic.txt", 0x600, 0x6FF},
    {"arabic_forms_a.txt", 0xFB50, 0xFDFF},
    {"arabic_forms_b.txt", 0xFE70, 0xFEFF},
    {"superscripts_subscripts.txt", 0x2070, 0x209F},
    {"arrows.txt", 0x2190, 0x21FF},
    {"math_operators.txt", 0x2200, 0x22FF},
    {"control_pictures.txt", 0x2400, 0x243F},
    {"enclosed_alphanumerics.txt", 0x2460, 0x24FF},
    {"cjk_radicals.txt", 0x2E80, 0x2EFF},
    {"2xxx.txt", 0x2000, 0x2FFF},
    {"hiragana.txt", 0x3040, 0x309F},
    {"katakana.txt", 0x30A0, 0x30FF},
    {"cjk_strokes.txt", 0x31C0, 0x31EF},
    {"cjk_ideographs.txt", 0x4E00, 0x9FFF},
    {"private_use.txt", 0xE000, 0xF8FF},
    {"phoenician.txt", 0x10900, 0x1091F},
    {"misc_symbols.txt", 0x1F300, 0x1F5FF},
    {"small_latin.txt", 0xF0061, 0xF007A},
    {"private_cjk.txt", 0x10A000, 0x10FFFF},
    {"suppl_private_use.txt", 0xF0000, 0x10FFFF},
    {"unclassified.txt", 0x0, 0x10FFFF},
};

static std::string glyph_header(uint32_t cp)
{
	char buf[32];
	if (cp >= 0x20 && cp < 0x7F)
		snprintf(buf, sizeof buf, "glyph '%c'", (char)cp);
	else
		snprintf(buf, sizeof buf, "glyph %04X", cp);
	return buf;
}

static void write_file(const std::string &path, const std::string &data)
{
	if (!vn_save_file_replace(path.c_str(), data.data(), data.size(), "gen_vector_font")) exit(1);
}

static std::string c_string(const std::string &s)
{
	std::string r = "\"";
	for (char ch : s)
		if (ch == '"' || ch == '\\')
			r += std::string("\\") + ch;
		else
			r += ch;
	return r + "\"";
}

static bool in_fallback(uint32_t cp)
{
	static const uint32_t extra[] = {'|',     0xB0,    0x2610,  0x2611,  0x2714,  0x2A09,
	                                 0x1F4CC, 0xF0100, 0xF2612, 0xF003A, 0xF003B, 0xF003C};
	if (cp >= 0x20 && cp <= 0x60 && cp != '^') return true;
	if (cp >= 0xE010 && cp <= 0xE02F) return true;
	for (uint32_t e : extra)
		if (cp == e) return true;
	return false;
}

int main(int argc, char **argv)
{
	if (argc < 3)
	{
		fprintf(stderr, "Usage: %s SOURCE_DIR OUT_DIR [HERSHEY_DIR [DEJAVU_TTF [CJK_FONT [PHOENICIAN_TTF]]]]\n",
		        argv[0]);
		return 2;
	}
	std::string src = argv[1], out = argv[2];
	std::string hershey = argc > 3 ? argv[3] : "/usr/share/hershey-fonts";
	std::string dejavu = argc > 4 ? argv[4] : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
	std::string cjk = argc > 5 ? argv[5] : "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
	std::string phoenician = argc > 6 ? argv[6] : "/usr/share/fonts/truetype/noto/NotoSansPhoenician-Regular.ttf";

	// Latin from the Roman simplex face: ASCII without a-z, which become the true lowercase at F0061
	hershey_font_t roman = load_hershey(hershey + "/rowmans.jhf");
	for (uint32_t cp = 0x21; cp < 0x7F; cp++)
		add_hershey(roman, (char)cp, cp >= 'a' && cp <= 'z' ? 0xF0000 + cp : cp);
	// Greek capitals sit on A to X in the order of the alphabet; those that look Latin are aliases
	hershey_font_t greek = load_hershey(hershey + "/greeks.jhf");
	const char *gk = "CDHKNPRUWX";
	const uint32_t gk_cp[] = {0x393, 0x394, 0x398, 0x39B, 0x39E, 0x3A0, 0x3A3, 0x3A6, 0x3A8, 0x3A9};
	for (int i = 0; gk[i]; i++) add_hershey(greek, gk[i], gk_cp[i]);
	// the lowercase on a to x in the same order, the open theta on h
	const uint32_t gk_lower[24] = {0x3B1, 0x3B2, 0x3B3, 0x3B4, 0x3B5, 0x3B6, 0x3B7, 0x3D1,
	                               0x3B9, 0x3BA, 0x3BB, 0x3BC, 0x3BD, 0x3BE, 0x3BF, 0x3C0,
	                               0x3C1, 0x3C3, 0x3C4, 0x3C5, 0x3C6, 0x3C7, 0x3C8, 0x3C9};
	for (int i = 0; i < 24; i++) add_hershey(greek, (char)('a' + i), gk_lower[i]);
	// Cyrillic capitals from their slots
	hershey_font_t cyr = load_hershey(hershey + "/cyrillic.jhf");
	const char *cy = "BGDHZILPFJQW`_U^YC";
	const uint32_t cy_cp[] = {0x411, 0x413, 0x414, 0x416, 0x417, 0x418, 0x41B, 0x41F, 0x424,
	                          0x427, 0x428, 0x429, 0x426, 0x42C, 0x42E, 0x42F, 0x423, 0x42D};
	for (int i = 0; cy[i]; i++) add_hershey(cyr, cy[i], cy_cp[i]);
	// and the lowercase the face has, short i aside (it is i with a breve); its slot c repeats the capital E,
	// whose two thirds make the lowercase
	const char *cy_lo = "abdfghijklmnopqrstuvwxyz{|}~";
	const uint32_t cy_lo_cp[] = {0x430, 0x431, 0x434, 0x444, 0x433, 0x436, 0x438, 0x447, 0x43A, 0x43B,
	                             0x43C, 0x43D, 0x43E, 0x43F, 0x448, 0x440, 0x441, 0x442, 0x44E, 0x432,
	                             0x449, 0x445, 0x443, 0x437, 0x435, 0x44A, 0x44F, 0x44C};
	for (int i = 0; cy_lo[i]; i++) add_hershey(cyr, cy_lo[i], cy_lo_cp[i]);
	glyphs[0x44D] = copies({0x42D}, 2. / 3., 0., 0.);

	std::map<uint32_t, std::string> hand;
	load_block_text(src + "/tools/vector_font_glyphs.txt", hand);
	for (auto &h : hand) glyphs[h.first] = h.second;
	load_substitutions(src + "/tools/vector_font_substitutions.txt");

	add_composed();

	// Whatever the coverage still lacks comes from the outline face
	FT_Library ft;
	FT_Face face;
	if (FT_Init_FreeType(&ft) || FT_New_Face(ft, dejavu.c_str(), 0, &face))
	{
		fprintf(stderr, "Cannot open %s\n", dejavu.c_str());
		return 1;
	}
	std::vector<uint32_t> wanted;
	auto want = [&](uint32_t a, uint32_t b)
	{
		for (uint32_t cp = a; cp <= b; cp++) wanted.push_back(cp);
	};
	// Letters and signs that take an outline of their own even where a decomposition, a compatibility form or a
	// capital would stand in for them
	std::set<uint32_t> own;
	auto own_range = [&](uint32_t a, uint32_t b)
	{
		for (uint32_t cp = a; cp <= b; cp++) own.insert(cp);
	};
	own_range(0xA1, 0xBF);
	for (uint32_t cp : {0xFE,  0x111, 0x127, 0x132, 0x133, 0x138, 0x13F, 0x140, 0x142, 0x14B, 0x153, 0x167,
	                    0x340, 0x341, 0x343, 0x344, 0x345, 0x384, 0x3B8, 0x3C2, 0x3D5, 0x3D6, 0x3DA, 0x3DB,
	                    0x3DC, 0x3DD, 0x3E0, 0x3E1, 0x3F0, 0x3F1, 0x3F4, 0x3F5, 0x3F6, 0x58A, 0x5BC})
		own.insert(cp);
	own_range(0x561, 0x56C);
	// the Arabic presentation forms: initial, medial, final and isolated
	own_range(0xFE70, 0xFEFC);
	// typographic signs, letterlike symbols, currency signs and operators: their decompositions or look-alikes
	// would read wrong or draw nothing
	for (uint32_t cp : {0x2018, 0x201A, 0x201C, 0x201D, 0x201E, 0x2020, 0x2021, 0x2022, 0x2030, 0x2039, 0x203A,
	                    0x2103, 0x2109, 0x2116, 0x2122, 0x2126, 0x212B})
		own.insert(cp);
	own_range(0x20A0, 0x20BD);
	for (uint32_t cp : {0x2200, 0x2202, 0x2203, 0x2205, 0x2206, 0x2207, 0x2208, 0x2209, 0x220F, 0x2211,
	                    0x2215, 0x2217, 0x2219, 0x221D, 0x2220, 0x2227, 0x2228, 0x2229, 0x222A, 0x222B,
	                    0x2234, 0x2235, 0x223C, 0x2261, 0x2264, 0x2265, 0x2282, 0x2283, 0x2286, 0x2287})
		own.insert(cp);
	ucd = load_unicode_data_from_file("/usr/share/unicode/UnicodeData.txt", &ucd_lut);
	if (ucd == NULL) return 1;
	want(0x20, 0x7E);
	want(0xA1, 0xBF);
	want(0xC0, 0x17F);
	want(0x300, 0x36F);
	want(0x386, 0x3A9);
	want(0x400, 0x42F);
	want(0x5D0, 0x5EA);
	want(0x5F0, 0x5F4);
	want(0x60C, 0x60C);
	want(0x61B, 0x61B);
	want(0x61F, 0x61F);
	want(0x621, 0x63A);
	want(0x640, 0x652);
	want(0x660, 0x66D);
	want(0x180, 0x24F);
	want(0x250, 0x2AF);
	want(0x531, 0x556);
	want(0x559, 0x55F);
	want(0x589, 0x58A);
	want(0x2070, 0x209C);
	want(0x2190, 0x2199);
	want(0x21D0, 0x21D9);
	for (uint32_t cp :
	     {0x21A4, 0x21A5, 0x21A6, 0x21A7, 0x21A9, 0x21AA, 0x21B5, 0x21BA, 0x21BB, 0x21C4, 0x21E4, 0x21E5})
		wanted.push_back(cp);
	// minus or plus, the cube and fourth roots, asymptotically and approximately equal
	for (uint32_t cp : {0x2213, 0x221B, 0x221C, 0x2243, 0x2245, 0x1F612}) wanted.push_back(cp);
	// the command key, stars, ballot boxes, check and cross marks
	for (uint32_t cp : {0x2318, 0x2605, 0x2606, 0x2612, 0x2713, 0x2715, 0x2716, 0x2717, 0x2718})
		wanted.push_back(cp);
	for (uint32_t cp : own) wanted.push_back(cp);
	int lacking = 0;
	for (uint32_t cp : wanted)
	{
		if (!assigned(cp)) continue;
		if (glyphs.count(cp) || aliases.count(cp) || (!own.count(cp) && drawable(cp))) continue;
		if (!add_outline(face, cp) && !drawable(cp)) lacking++;
	}
	// the first 24 lowercase letters of Latin Extended-B that only their capitals would draw
	for (uint32_t cp = 0x180, n = 0; cp <= 0x24F && n < 24; cp++)
	{
		unicode_data_t d = get_unicode_data(cp);
		if (!assigned(cp) || glyphs.count(cp) || aliases.count(cp) || d.codepoint != cp ||
		    d.category != uccat_Ll || d.decomposition[0] || !d.uppercase || d.uppercase == cp)
			continue;
		n += add_outline(face, cp);
	}
	// A few presentation forms of the first Arabic block
	int forms_a = 0;
	for (uint32_t cp = 0xFB50; cp <= 0xFDFF && forms_a < 10; cp++)
		if (assigned(cp) && add_outline(face, cp)) forms_a++;
	FT_Done_Face(face);

	// Kana, radicals and ideographs along the centre lines of the Japanese face of Noto Sans CJK, Phoenician along
	// those of Noto Sans Phoenician
	FT_Face cjk_face, phoenician_face;
	if (FT_New_Face(ft, cjk.c_str(), 0, &cjk_face))
	{
		fprintf(stderr, "Cannot open %s\n", cjk.c_str());
		return 1;
	}
	if (FT_New_Face(ft, phoenician.c_str(), 0, &phoenician_face))
	{
		fprintf(stderr, "Cannot open %s\n", phoenician.c_str());
		return 1;
	}
	std::vector<uint32_t> cjk_wanted;
	for (uint32_t cp = 0x3041; cp <= 0x3096; cp++) cjk_wanted.push_back(cp);
	for (uint32_t cp = 0x309B; cp <= 0x30FF; cp++) cjk_wanted.push_back(cp);
	for (uint32_t cp : cjk_radicals) cjk_wanted.push_back(cp);
	for (uint32_t cp = 0x31C0; cp <= 0x31E3; cp++) // the strokes not written by hand
		if (!glyphs.count(cp)) cjk_wanted.push_back(cp);
	for (uint32_t cp : cjk_ideographs)
		if (!glyphs.count(cp)) cjk_wanted.push_back(cp);
	for (uint32_t cp : {0x2000B, 0x20B9F, 0x2123D, 0x29E3D}) cjk_wanted.push_back(cp); // of extension B
	// the em box of 7 units from -0;6 to 6;6 (the face's descender is 0.12 em)
	for (uint32_t cp : cjk_wanted)
		if (!add_centre_lines(cjk_face, cp, 7., -0.5 + 0.12 * 7.)) lacking++;
	// capitals' height of 6
	double ph_em = 6. * phoenician_face->units_per_EM / phoenician_cap_height(phoenician_face);
	for (uint32_t cp = 0x10900; cp <= 0x10919; cp++)
		if (!add_centre_lines(phoenician_face, cp, ph_em, 0.)) lacking++;
	for (auto &g : private_cjk) glyphs[g.cp] = g.text;
	FT_Done_Face(cjk_face);
	FT_Done_Face(phoenician_face);
	FT_Done_FreeType(ft);
	free_unicode_data(ucd, ucd_lut);

	// The font folder
	std::string dir = out + "/vector_font";
	std::map<std::string, std::string> files;
	std::set<uint32_t> placed;
	std::string index;
	for (const block_t &bl : blocks)
	{
		std::string &text = files[bl.name];
		for (auto &g : glyphs)
		{
			if (g.first < bl.lo || g.first > bl.hi || placed.count(g.first)) continue;
			placed.insert(g.first);
			text += glyph_header(g.first) + "\n";
			for (const char *p = g.second.c_str(); p;)
			{
				const char *eol = strchr(p, '\n');
				text += "\t" + std::string(p, eol ? (size_t)(eol - p) : strlen(p)) + "\n";
				p = eol ? eol + 1 : NULL;
			}
			text += "\n\n";
		}
		char line[128];
		snprintf(line, sizeof line, "range %04X %04X \"%s\"\n", bl.lo, bl.hi, bl.name);
		index += line;
	}
	index += "substitutions \"substitutions.txt\"\ncjkdecomp \"cjk/cjk_decompositions.txt\"\n";
	files["type_index.txt"] = index;
	std::string subst = "// Letters drawn with the glyph of another code point\n";
	for (auto &a : aliases)
	{
		char line[64];
		snprintf(line, sizeof line, "%04X = %04X\n", a.first, a.second);
		subst += line;
	}
	files["substitutions.txt"] = subst;
	for (auto &f : files) write_file(dir + "/" + f.first, f.second);

	// The fallback font: the same glyphs, as a table of lines
	std::string fb = "// Generated by tools/gen_vector_font.cpp from hershey-fonts-data, fonts-dejavu-core and "
	                 "tools/vector_font_glyphs.txt; do not edit.\n"
	                 "// clang-format off\n#include \"vantorlib/gui/vector_font.h\"\n\n"
	                 "const char *const vector_font_fallback_lines[] = {\n";
	int fallback_glyphs = 0;
	for (auto &g : glyphs)
	{
		if (!in_fallback(g.first)) continue;
		fallback_glyphs++;
		fb += "\t" + c_string(glyph_header(g.first)) + ",\n";
		for (const char *p = g.second.c_str(); p;)
		{
			const char *eol = strchr(p, '\n');
			fb += "\t" + c_string(std::string(p, eol ? (size_t)(eol - p) : strlen(p))) + ",\n";
			p = eol ? eol + 1 : NULL;
		}
	}
	fb += "};\nconst int vector_font_fallback_line_count = (int)(sizeof(vector_font_fallback_lines) / "
	      "sizeof(vector_font_fallback_lines[0]));\n";
	write_file(out + "/vector_font_fallback.cpp", fb);

	// The compressed fileball of the folder
	const char *paths[] = {dir.c_str()};
	std::string tmp = out + "/vector_font_zball.inc.tmp";
	size_t zsize = fileball_make_header_file(tmp.c_str(), paths, 1, -1);
	buffer_t lit = buf_load_raw_file(tmp.c_str());
	remove_file(tmp.c_str());
	if (zsize == 0 || lit.buf == NULL) return 1;
	std::string zb = "// Generated by tools/gen_vector_font.cpp: the font folder vector_font/ as a zlib-compressed "
	                 "fileball; do not edit.\n// clang-format off\n#include \"vantorlib/gui/vector_font.h\"\n\n"
	                 "static const char zball[] =\n";
	zb += std::string(lit.buf, lit.len) + "\n";
	zb += "const uint8_t *const vector_font_zball = (const uint8_t *)zball;\n"
	      "const size_t vector_font_zball_size = sizeof(zball) - 1;\n";
	free_buf(&lit);
	write_file(out + "/vector_font_zball.cpp", zb);

	// The licences of the data the glyphs were made from
	std::string lic =
	    "The built-in vector font holds strokes converted from the Hershey fonts, outlines converted "
	    "from DejaVu Sans, and strokes traced along the centre lines of Noto Sans CJK (kana, CJK strokes, "
	    "radicals and ideographs) and Noto Sans Phoenician.\n\n";
	for (const char *p :
	     {"/usr/share/doc/hershey-fonts-data/copyright", "/usr/share/doc/fonts-dejavu-core/copyright",
	      "/usr/share/doc/fonts-noto-cjk/copyright", "/usr/share/doc/fonts-noto-core/copyright"})
	{
		buffer_t b = buf_load_raw_file(p);
		lic += std::string("==== ") + p + " ====\n" + (b.buf ? std::string(b.buf, b.len) : "") + "\n";
		free_buf(&b);
	}
	write_file(out + "/vector_font_licences.txt", lic);
	// The packages it was made from, when they are the system's
	if (argc <= 3)
	{
		const std::string record = "bash '" + src + "/tools/generated_inputs.sh' '" + out +
		                           "/vector_font.inputs' hershey-fonts-data fonts-dejavu-core fonts-noto-cjk "
		                           "fonts-noto-core unicode-data libfreetype6";
		if (system(record.c_str()) != 0) return 1;
	}

	fprintf(stderr,
	        "%zu glyphs, %zu aliases, %d in the fallback font, fileball %zu bytes compressed; %d code points asked "
	        "for had no glyph in any source\n",
	        glyphs.size(), aliases.size(), fallback_glyphs, zsize, lacking);
	return 0;
}
