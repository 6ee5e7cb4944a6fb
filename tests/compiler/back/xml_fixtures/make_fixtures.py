#!/usr/bin/env python3
"""Writes the XML reader's fixtures and what Python's xml.etree makes of them.

Run from anywhere; writes the .xml files and expected.txt beside this script.
expected.txt has one block per fixture:
  file <TAB> name <TAB> ok                     then  leaf <TAB> path <TAB> hex(value)
  file <TAB> name <TAB> error <TAB> offset <TAB> expat's message
The path of a leaf (an element without child elements) is "/" and the names
from the root down, with "[n]" for the n-th (n >= 2) element of a name among
its siblings; the value is its text as UTF-8 bytes. The offset is the byte
offset where expat reports the error.
"""
import os
import xml.etree.ElementTree as ET

FIXTURES = {
    # What the program database writer produces: CR LF lines, "%08X" numbers.
    "01_program_database.xml":
        b"<Root>\r\n<DataChecker/>\r\n<StructInfo>\r\n<StrcutNameMap>\r\n<P>\r\n"
        b"<F>STRUCT@1</F>\r\n<S>POINT</S>\r\n</P>\r\n</StrcutNameMap>\r\n<Structs/>\r\n"
        b"</StructInfo>\r\n<VarInfo_Map>\r\n<VarInfo_Item>\r\n<Name>@const_00003</Name>\r\n"
        b"<Type>ARRAY(CHAR)</Type>\r\n<PType/>\r\n<Pos>FFFFFFFF</Pos>\r\n"
        b"<Init>\"a &lt; b\"</Init>\r\n</VarInfo_Item>\r\n<VarInfo_Item>\r\n<Name>g</Name>\r\n"
        b"<Type>POINTER(STRUCT@1)</Type>\r\n<PType>STRUCT@1</PType>\r\n<Pos>00000010</Pos>\r\n"
        b"<Init/>\r\n</VarInfo_Item>\r\n</VarInfo_Map>\r\n</Root>\r\n",
    "02_escapes.xml":
        b"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- references and sections -->\n<doc>\n"
        b"<named>&lt;&amp;&gt;&apos;&quot;</named>\n"
        b"<numeric>&#65;&#x42;&#233;&#x20AC;</numeric>\n"
        b"<cdata><![CDATA[<not a tag> & ]]]]><![CDATA[>]]></cdata>\n"
        b"<mixed>a<!-- skipped -->b<?pi skipped?>c<![CDATA[d]]>e</mixed>\n"
        b"<quotes>'single' and \"double\"</quotes>\n</doc>\n",
    "03_attributes_and_paths.xml":
        b"<!DOCTYPE list [\n<!ELEMENT list ANY>\n<!ATTLIST item n CDATA #IMPLIED>\n]>\n"
        b"<list kind=\"a>b\">\n<item n='/>'>one</item>\n<item n=\"2\"/>\n<item n='' />\n"
        b"<item>four<sub>4</sub></item>\n<item>\t  \t</item>\n<_x.y>dotted</_x.y>\n</list>\n",
    "10_bad_name_character.xml": b"<r>\n  <a>x</a>\n <b><1/></b></r>\n",
    "11_mismatched_end_tag.xml": b"<a><b></a>",
    "12_end_tag_without_start.xml": b"<a>\n<c></b>\n</c></a>",
    "13_bad_comment.xml": b"<a>\n<!-x-->\n</a>",
    "14_bad_section.xml": b"<a><![X[y]]></a>",
    "15_unterminated_comment.xml": b"<a>\n<!-- never closed\n",
    "16_unterminated_start_tag.xml": b"<r>\n<a x='/>\n",
    "17_unterminated_end_tag.xml": b"<a>text</a",
    "18_unterminated_instruction.xml": b"<a><?pi never closed",
    "19_two_roots.xml": b"<a/>\n<b/>\n",
    "20_root_not_ended.xml": b"<a><b>x</b>\n",
}


def leaves(element, path, out):
    children = list(element)
    if not children:
        out.append((path, (element.text or "").encode("utf-8")))
        return
    seen = {}
    for child in children:
        seen[child.tag] = seen.get(child.tag, 0) + 1
        n = seen[child.tag]
        leaves(child, path + "/" + child.tag + ("[%d]" % n if n >= 2 else ""), out)


def byte_offset(data, line, column):
    lines = data.split(b"\n")
    return sum(len(l) + 1 for l in lines[:line - 1]) + column


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = []
    for name, data in sorted(FIXTURES.items()):
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)
        try:
            root = ET.fromstring(data)
        except ET.ParseError as e:
            line, column = e.position
            out.append("file\t%s\terror\t%d\t%s" % (name, byte_offset(data, line, column), e.msg))
            continue
        out.append("file\t%s\tok" % name)
        found = []
        leaves(root, "/" + root.tag, found)
        out.extend("leaf\t%s\t%s" % (p, v.hex()) for p, v in found)
    with open(os.path.join(here, "expected.txt"), "w", newline="\n") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
