/*
 * Holds a fixed table of expected send calls and finds one by its name. Each text is a whole call
 * written out: the send function, the channel or account it goes to, the JSON message and a
 * closing number. A test can therefore compare target and content in a single string comparison.
 * The table lives inside the lookup function, and callers receive a copy of the text, so nothing
 * they do can alter it for a later lookup.
 */
#pragma once
// The texts the senders wrote before their messages became typed values (see LearnIMGoldenTest).

#include <cstring>
#include <optional>
#include <string>

namespace imtest {

// The name must be a valid C string, since it goes straight to strcmp, which does not accept null.
// The match is exact and case-sensitive: "page" and "pageTo" are separate entries. Being inline,
// the function can be included from several test sources without clashing at link time.
inline std::optional<std::string> golden(const char *name)
{
    // Both members point to string literals, which live as long as the program, so an entry owns
    // nothing and needs no cleanup.
    struct Entry
    {
        // The lookup key. Names have to be unique, because the search stops at the first match and
        // a second entry of the same name would never be found.
        const char *name;
        // Compared as it stands, so every space and line break counts. These are raw strings: a
        // backslash followed by n is two characters here, as in the escaped JSON, while real line
        // breaks belong to the layout. Of the two closing parentheses at the end of an entry, the
        // first is part of the text and the second ends the literal.
        const char *text;
    };
    // Re-indenting an entry changes the expected text. Keys stand in sorted order with capitals
    // first, so "PdfMainUrl" precedes "curclassID". A stroke's detail is itself JSON in a string,
    // hence its escaped quotes and line breaks. In "strokeAtThePageEdges" the points are y * 65536
    // + x: 10000 is the top right corner, 655360000 the bottom left and 655370000 the bottom
    // right, while 4294967295, the largest 32-bit value, is written unchanged. Colour 4278190335
    // is 0xFF0000FF, opaque red. Whole numbers carry no fraction, but the width 1280.5 keeps its
    // own.
    static const Entry entries[] = {
        {"plain", R"golden(messageChannelSend(c1,{
    "data": {
        "classid": "c1",
        "content": "hello",
        "nickname": "Ms T"
    },
    "sender": "10001",
    "sequence": 12,
    "src": 6,
    "type": 1,
    "version": 2
}
,13))golden"},
        {"plainEscaped", R"golden(messageChannelSend(c1,{
    "data": {
        "classid": "c1",
        "content": "\"quoted\" a/b\\c\nline\t你好 😀",
        "nickname": "Ms T"
    },
    "sender": "10001",
    "sequence": 12,
    "src": 6,
    "type": 1,
    "version": 2
}
,13))golden"},
        {"image", R"golden(messageChannelSend(c1,{
    "data": {
        "backurl": "",
        "classid": "c1",
        "md5": "",
        "nickname": "Ms T",
        "to": "",
        "type": ".png",
        "url": "http://h/p.png"
    },
    "sender": "10001",
    "sequence": 12,
    "src": 6,
    "type": 2,
    "version": 2
}
,13))golden"},
        {"switchAsk", R"golden(messageChannelSend(c1,{
    "data": {
        "PdfMainUrl": "http://pdf",
        "curclassID": "c1",
        "switchclassID": "c2"
    },
    "sender": "10001",
    "sequence": 12,
    "src": 6,
    "type": 105,
    "version": 2
}
,13))golden"},
        {"switchConfirm", R"golden(messageChannelSend(c1,{
    "data": {
        "a": 1,
        "b": [
            true,
            "x"
        ],
        "c": 2.5
    },
    "sender": "10001",
    "sequence": 12,
    "src": 6,
    "type": 106,
    "version": 2
}
,13))golden"},
        {"encourage", R"golden(messageChannelSend(c1,{
    "data": {
        "classid": "c1",
        "type": 1,
        "uid": "20001"
    },
    "sender": "10001",
    "sequence": 12,
    "src": 6,
    "type": 403,
    "version": 2
}
,13))golden"},
        {"sound", R"golden(messageChannelSend(c1,{
    "data": {
        "SoundID": "s7",
        "strClassid": "c1"
    },
    "sender": "10001",
    "sequence": 12,
    "src": 6,
    "type": 108,
    "version": 2
}
,13))golden"},
        {"page", R"golden(messageChannelSend(c1,{
    "data": {
        "classid": "c1",
        "toPage": 3
    },
    "sender": "10001",
    "sequence": 12,
    "src": 6,
    "type": 301,
    "version": 2
}
,13))golden"},
        {"pageTo", R"golden(messageInstantSend(20001,0,{
    "data": {
        "classid": "c1",
        "toPage": 4
    },
    "sender": "10001",
    "sequence": 12,
    "src": 6,
    "type": 301,
    "version": 2
}
,13))golden"},
        {"stroke", R"golden(messageChannelSend(c1,{
    "data": {
        "atPage": 2,
        "classid": "c1",
        "objectdetail": "{\n    \"element\": {\n        \"color\": 4278190335,\n        \"owner\": \"10001\",\n        \"page\": 2,\n        \"ptArray\": [\n            65537,\n            655370000\n        ],\n        \"size\": 3,\n        \"type\": 1,\n        \"version\": 2\n    }\n}\n",
        "objecttype": 1
    },
    "sender": "10001",
    "sequence": 12,
    "src": 6,
    "type": 300,
    "version": 2
}
,13))golden"},
        {"strokeAtThePageEdges", R"golden(messageChannelSend(c1,{
    "data": {
        "atPage": 1,
        "classid": "c1",
        "objectdetail": "{\n    \"element\": {\n        \"color\": 0,\n        \"owner\": \"10001\",\n        \"page\": 1,\n        \"ptArray\": [\n            0,\n            10000,\n            655360000,\n            655370000,\n            4294967295\n        ],\n        \"size\": 3,\n        \"type\": 1,\n        \"version\": 2\n    }\n}\n",
        "objecttype": 1
    },
    "sender": "10001",
    "sequence": 12,
    "src": 6,
    "type": 300,
    "version": 2
}
,13))golden"},
        {"strokeEmpty", R"golden(messageChannelSend(c1,{
    "data": {
        "atPage": 1,
        "classid": "c1",
        "objectdetail": "{\n    \"element\": {\n        \"color\": 0,\n        \"owner\": \"10001\",\n        \"page\": 1,\n        \"ptArray\": [\n        ],\n        \"size\": 3,\n        \"type\": 1,\n        \"version\": 2\n    }\n}\n",
        "objecttype": 1
    },
    "sender": "10001",
    "sequence": 12,
    "src": 6,
    "type": 300,
    "version": 2
}
,13))golden"},
        {"erase", R"golden(messageChannelSend(c1,{
    "data": {
        "classid": "c1",
        "toPage": 2
    },
    "sender": "10001",
    "sequence": 12,
    "src": 6,
    "type": 303,
    "version": 2
}
,13))golden"},
        {"drawText", R"golden(messageChannelSend(c1,{
    "data": {
        "classid": "c1",
        "color": 255,
        "fontSize": 17,
        "page": 1,
        "rect": [
            65537,
            131074
        ],
        "text": "hi"
    },
    "sender": "10001",
    "sequence": 12,
    "src": 6,
    "type": 304,
    "version": 2
}
,13))golden"},
        {"drawTextNaN", R"golden(messageChannelSend(c1,{
    "data": {
        "classid": "c1",
        "color": 0,
        "fontSize": 14,
        "page": 1,
        "rect": [
            0,
            0
        ],
        "text": "x"
    },
    "sender": "10001",
    "sequence": 12,
    "src": 6,
    "type": 304,
    "version": 2
}
,13))golden"},
        {"highlight", R"golden(messageChannelSend(c1,{
    "data": {
        "classid": "c1",
        "highlight": 1,
        "uid": "20001"
    },
    "sender": "10001",
    "sequence": 12,
    "src": 6,
    "type": 404,
    "version": 2
}
,13))golden"},
        {"unhighlight", R"golden(messageChannelSend(c1,{
    "data": {
        "classid": "c1",
        "highlight": 0,
        "uid": "20001"
    },
    "sender": "10001",
    "sequence": 12,
    "src": 6,
    "type": 404,
    "version": 2
}
,13))golden"},
        {"permission", R"golden(messageInstantSend(20001,0,{
    "data": {
        "classid": "c1",
        "enabled": 1,
        "type": 9,
        "uid": "20001"
    },
    "sender": "10001",
    "sequence": 12,
    "src": 6,
    "type": 402,
    "version": 2
}
,13))golden"},
        {"enableAudio", R"golden(messageInstantSend(20001,0,{
    "data": {
        "classid": "c1",
        "enabled": 1,
        "type": 8,
        "uid": "20001"
    },
    "sender": "10001",
    "sequence": 12,
    "src": 6,
    "type": 402,
    "version": 2
}
,13))golden"},
        {"disableAudio", R"golden(messageInstantSend(20001,0,{
    "data": {
        "classid": "c1",
        "enabled": 0,
        "type": 8,
        "uid": "20001"
    },
    "sender": "10001",
    "sequence": 12,
    "src": 6,
    "type": 402,
    "version": 2
}
,13))golden"},
        {"enableDraw", R"golden(messageInstantSend(20001,0,{
    "data": {
        "classid": "c1",
        "enabled": 1,
        "type": 1,
        "uid": "20001"
    },
    "sender": "10001",
    "sequence": 12,
    "src": 6,
    "type": 402,
    "version": 2
}
,13))golden"},
        {"disableDraw", R"golden(messageInstantSend(20001,0,{
    "data": {
        "classid": "c1",
        "enabled": 0,
        "type": 1,
        "uid": "20001"
    },
    "sender": "10001",
    "sequence": 12,
    "src": 6,
    "type": 402,
    "version": 2
}
,13))golden"},
        {"startShareWindow", R"golden(messageChannelSend(c1,{
    "data": {
        "classid": "c1",
        "height": 800,
        "status": 1,
        "type": 1,
        "width": 1280.5
    },
    "sender": "10001",
    "sequence": 12,
    "src": 6,
    "type": 401,
    "version": 2
}
,13))golden"},
        {"startShareScreen", R"golden(messageChannelSend(c1,{
    "data": {
        "classid": "c1",
        "height": 800,
        "status": 1,
        "type": 0,
        "width": 1000
    },
    "sender": "10001",
    "sequence": 12,
    "src": 6,
    "type": 401,
    "version": 2
}
,13))golden"},
        {"startShareTo", R"golden(messageInstantSend(20002,0,{
    "data": {
        "classid": "c1",
        "status": 1,
        "type": 0
    },
    "sender": "10001",
    "sequence": 12,
    "src": 6,
    "type": 401,
    "version": 2
}
,13))golden"},
        {"stopShare", R"golden(messageChannelSend(c1,{
    "data": {
        "classid": "c1",
        "status": 0,
        "type": 1
    },
    "sender": "10001",
    "sequence": 12,
    "src": 6,
    "type": 401,
    "version": 2
}
,13))golden"},
    };
    // A plain walk from the first entry to the last. The order of the entries has no meaning for
    // the result as long as their names differ, so a new one can be added anywhere in the table.
    for (const Entry &entry : entries) {
        // strcmp compares the characters and returns 0 when they are equal. Comparing the two
        // pointers with == would depend on whether equal literals happen to share an address.
        if (std::strcmp(entry.name, name) == 0)
            return std::string(entry.text);
    }
    // An unknown or misspelt name gives no value, which differs from an entry with an empty text.
    // The caller has to check for it before reading the result.
    return std::nullopt;
}

} // namespace imtest
