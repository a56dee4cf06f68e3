#!/usr/bin/env python3
# Writes the small seed corpora of the fuzz targets into corpus/<target>/: a few
# valid files of each format (KORV, KVNE, part file, binary and ASCII STL, the
# default settings file, 3MF packages and bare 3MF model text) and a few damaged
# ones. Run from any directory.
import io
import os
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))

PYRAMID_V = [(-10, -10, 0), (10, -10, 0), (10, 10, 0), (-10, 10, 0), (0, 0, 20)]
PYRAMID_T = [(0, 3, 2), (2, 1, 0), (0, 1, 4), (1, 2, 4), (2, 3, 4), (3, 0, 4)]


def verts(vs):
    return b"".join(struct.pack("<3f", *v) for v in vs)


def tris(ts):
    return b"".join(struct.pack("<3i", *t) for t in ts)


def korv(vs, ts, lines=(), flag=1, attrs=True, names=100):
    out = b"KORV" + struct.pack("<4i", len(vs), len(ts), len(lines), flag) + verts(vs)
    out += b"".join(struct.pack("<2i", *l) for l in lines) + tris(ts)
    if flag != 0:
        out += b"".join(struct.pack("<H", 0x1000 + i) for i in range(len(ts)))
    if attrs:
        out += bytes([0x80 if i % 2 else 3 for i in range(len(ts))])
        out += b"".join(("part%d" % g).encode().ljust(12, b"\0") for g in range(names))
    return out


def kvne(vs, ts, lines=(), flag=1, names=0):
    out = b"KVNEW" + struct.pack("<4i", len(vs), len(ts), len(lines), flag) + verts(vs) + tris(ts)
    out += bytes(len(ts))
    if flag != 0:
        out += b"".join(struct.pack("<H", 0x7C00 | i) for i in range(len(ts)))
    out += b"".join(struct.pack("<2i", *l) for l in lines)
    out += b"".join(("n%d" % g).encode().ljust(12, b"\0") for g in range(names))
    return out


def binary_stl(vs, ts, count=None, header=b""):
    out = header.ljust(80, b" ") + struct.pack("<i", len(ts) if count is None else count)
    for i, t in enumerate(ts):
        out += struct.pack("<3f", 0, 0, 1) + verts([vs[k] for k in t]) + struct.pack("<H", 0x0421 * (i % 31))
    return out


def ascii_stl(vs, ts, name="pyramid"):
    lines = ["solid " + name]
    for t in ts:
        lines += ["  facet normal 0 0 1", "    outer loop"]
        lines += ["      vertex %g %g %g" % vs[k] for k in t]
        lines += ["    endloop", "  endfacet"]
    lines.append("endsolid " + name)
    return ("\n".join(lines) + "\n").encode()


def settings():
    return (
        "'''' settings file for KORVEN\r\nmode = 19\r\n\r\ncdep = 32\r\n\r\nrdet = 1\r\n"
        "mode = 11520864\nrdet = 258\ncdep=16 bits\n"
    ).encode()


def bmp(w, h, bits, pixels=None, compression=0, masks=(), height=None):
    """A BMP of w x h at `bits` per pixel, rows bottom-up and padded to 4 bytes."""
    size = bits // 8
    stride = (w * size + 3) // 4 * 4
    offset = 54 + 4 * len(masks)
    rows = b""
    for y in range(h - 1, -1, -1):
        row = b""
        for x in range(w):
            c = pixels(x, y) if pixels else (x * 0x0F2040 + y * 0x300810) & 0xFFFFFF
            if bits == 16:
                row += struct.pack("<H", (c >> 19 & 31) << 10 | (c >> 11 & 31) << 5 | (c >> 3 & 31))
            else:
                row += struct.pack("<I", c)[:size]
        rows += row.ljust(stride, b"\xee")
    header = b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset)
    header += struct.pack("<IiiHHIIiiII", 40, w, h if height is None else height, 1, bits, compression,
                          len(rows), 3780, 3780, 0, 0)
    return header + b"".join(struct.pack("<I", m) for m in masks) + rows


CORE = "http://schemas.microsoft.com/3dmanufacturing/core/2015/02"
MATERIAL = "http://schemas.microsoft.com/3dmanufacturing/material/2015/02"


def model_3mf(vs, ts, unit="millimeter", extra_objects="", items='<item objectid="1"/>'):
    """3MF model text: one coloured mesh object 1, then `extra_objects`."""
    out = '<?xml version="1.0" encoding="UTF-8"?>\n'
    out += '<model unit="%s" xmlns="%s" xmlns:m="%s"><resources>' % (unit, CORE, MATERIAL)
    out += '<basematerials id="7"><base name="a" displaycolor="#FF8000"/><base name="b" displaycolor="#102030FF"/>'
    out += '</basematerials><m:colorgroup id="8"><m:color color="#00FF00"/></m:colorgroup>'
    out += '<object id="1" name="mesh" pid="7" pindex="0"><mesh><vertices>'
    out += "".join('<vertex x="%r" y="%r" z="%r"/>' % v for v in vs)
    out += "</vertices><triangles>"
    for i, t in enumerate(ts):
        prop = ["", ' p1="1"', ' pid="8" p1="0"'][i % 3]
        out += '<triangle v1="%d" v2="%d" v3="%d"%s/>' % (t + (prop,))
    out += "</triangles></mesh></object>" + extra_objects + "</resources><build>" + items + "</build></model>"
    return out.encode()


def package_3mf(model, method=zipfile.ZIP_DEFLATED):
    rels = ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
            'relationships"><Relationship Id="r" Target="/3D/3dmodel.model" '
            'Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/></Relationships>')
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", method) as z:
        # A fixed date, so that the seeds do not change from run to run.
        for name, data in (("[Content_Types].xml", "<Types/>"), ("_rels/.rels", rels), ("3D/3dmodel.model", model)):
            z.writestr(zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0)), data, method)
    return buffer.getvalue()
def obj(vs, faces, extra="", mtl=None):
    """OBJ text of vertices and face lines (already formatted), then NUL and the
    material library when there is one (the fuzz target's split)."""
    out = "".join("v %r %r %r\n" % tuple(float(x) for x in v) for v in vs) + extra + faces
    return out.encode() + (b"\0" + mtl.encode() if mtl is not None else b"")


def ply(fmt, vs, ts, face_extra=()):
    head = "ply\nformat %s 1.0\nelement vertex %d\nproperty float x\nproperty float y\nproperty float z\n" % (
        fmt, len(vs))
    head += "element face %d\nproperty list uchar int vertex_indices\n" % len(ts)
    head += "".join("property uchar %s\n" % n for n in face_extra) + "end_header\n"
    if fmt == "ascii":
        body = "".join("%r %r %r\n" % tuple(float(x) for x in v) for v in vs)
        body += "".join(" ".join(str(x) for x in (len(t),) + tuple(t) + tuple(range(len(face_extra)))) + "\n"
                        for t in ts)
        return (head + body).encode()
    order = "<" if fmt == "binary_little_endian" else ">"
    body = b"".join(struct.pack(order + "3f", *v) for v in vs)
    body += b"".join(struct.pack(order + "B%di" % len(t), len(t), *t) + bytes(range(len(face_extra))) for t in ts)
    return head.encode() + body


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    quad = [(0, 0, 5), (1, 0, 5), (1, 1, 5), (0, 1, 5)]
    quad_t = [(0, 1, 2), (2, 3, 0)]
    cube_v = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)]
    cube_t = [(0, 2, 1), (0, 3, 2), (4, 5, 6), (4, 6, 7), (0, 1, 5), (0, 5, 4),
              (1, 2, 6), (1, 6, 5), (2, 3, 7), (2, 7, 6), (3, 0, 4), (3, 4, 7)]

    kv = {
        "korv_pyramid": korv(PYRAMID_V, PYRAMID_T, lines=[(0, 4)], names=3),
        "korv_flag0": korv(quad, quad_t, flag=0, names=1),
        "korv_part": korv(quad, quad_t, attrs=False),
        "kvne_quad": kvne(quad, quad_t, lines=[(1, 3)], names=2),
        "kvne_flag2": kvne(quad, quad_t, flag=2),
        "korv_bad_index": korv(quad, [(0, 1, 4)], names=0),
    }
    for name, data in kv.items():
        write("kv", name, data)
        write("part", name, data)
    write("part", "stl_not_kv", binary_stl(quad, quad_t))

    stl = {
        "binary_cube": binary_stl(cube_v, cube_t),
        "binary_short_count": binary_stl(quad, quad_t, count=5),
        "binary_solid_header": binary_stl(quad, quad_t, header=b"solid binary"),
        "ascii_pyramid": ascii_stl(PYRAMID_V, PYRAMID_T),
        "ascii_two_solids": ascii_stl(quad, quad_t, "a") + ascii_stl(quad, quad_t[:1], "b"),
        "negative_zero": binary_stl([(0, 0, 0), (-0.0, 0, 0), (1, 0, 0)], [(0, 1, 2)]),
    }
    for name, data in stl.items():
        write("stl", name, data)
        write("stl2kv", name, data)

    write("obj", "pyramid", obj(PYRAMID_V, "".join("f %d %d %d\n" % tuple(k + 1 for k in t) for t in PYRAMID_T)))
    write("obj", "groups_materials", obj(quad, "mtllib q.mtl\no one\nusemtl red\nf 1/1 2/1 3/1\ng two\n"
                                               "usemtl blue\nf -1//1 -2//1 -4//1\nl 1 2 3\n",
                                         extra="vt 0 0\nvn 0 0 1\n",
                                         mtl="newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n"))
    write("obj", "polygons", obj([(0, 0, 0), (2, 0, 0), (2, 2, 0), (1, 0.5, 0), (0, 2, 0)],
                                 "f 1 2 3 4 5\nf 1 2 3 5\n"))
    write("obj", "vertex_colours", obj([], "f 1 2 3\n", extra="v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 0 1 0 0 0 1\n"))
    write("ply", "ascii_pyramid", ply("ascii", PYRAMID_V, PYRAMID_T))
    write("ply", "binary_le_quad", ply("binary_little_endian", quad, [(0, 1, 2, 3)], ("red", "green", "blue", "part")))
    write("ply", "binary_be_cube", ply("binary_big_endian", cube_v, cube_t))

    write("bmp", "rgb24_6x5", bmp(6, 5, 24))
    write("bmp", "rgb555_3x2", bmp(3, 2, 16))
    write("bmp", "rgb565_fields", bmp(4, 2, 16, compression=3, masks=(0xF800, 0x07E0, 0x001F)))
    write("bmp", "bgrx32_3x2", bmp(3, 2, 32))
    write("bmp", "rgb24_cut_rows", bmp(5, 4, 24)[:54 + 30])
    write("bmp", "palette8", bmp(4, 4, 8))
    write("bmp", "top_down", bmp(2, 2, 24, height=-2))

    assembly = ('<object id="2" name="assembly"><components><component objectid="1" '
                'transform="0 1 0 -1 0 0 0 0 1 5 0 0"/><component objectid="1"/></components></object>')
    threemf = {
        "package_pyramid": package_3mf(model_3mf(PYRAMID_V, PYRAMID_T)),
        "package_stored_cube": package_3mf(model_3mf(cube_v, cube_t, unit="inch"), zipfile.ZIP_STORED),
        "text_assembly": model_3mf(quad, quad_t, extra_objects=assembly,
                                   items='<item objectid="2" transform="2 0 0 0 2 0 0 0 2 0 0 1"/>'
                                         '<item objectid="1"/>'),
        "text_entities": ('<?xml version="1.0"?><!DOCTYPE model [<!ENTITY one "1">]><!-- c -->'
                          '<c:model xmlns:c="%s"><c:resources><c:object id="3"><c:mesh><c:vertices>'
                          '<c:vertex z="0" y="&one;" x="&#48;"/><c:vertex x="1" y="0" z="0"/>'
                          '<c:vertex x="0" y="0" z="-0"/></c:vertices><c:triangles>'
                          '<c:triangle v3="2" v2="1" v1="0"/></c:triangles></c:mesh></c:object></c:resources>'
                          '<c:build><c:item objectid="3"/></c:build></c:model>' % CORE).encode(),
    }
    for name, data in threemf.items():
        write("threemf", name, data)

    write("settings", "defaults", settings())
    write("settings", "too_large", b"mode = 99999999999\n")
    write("settings", "scale_auto", b"mode = 1\nscale = auto\n")
    write("settings", "scale_word", b"rdet = 2\nscalebits\n")


if __name__ == "__main__":
    main()
