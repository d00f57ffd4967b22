# Turns a man page written in a small markdown-like source into roff.
#   % NAME SECTION              the title line (first line)
#   # HEADING                   a section;  ## Heading: a subsection
#   **bold**, *italic*          inline
#   **term** line, then ": text" lines      a tagged paragraph (options)
#   - item                      a bulleted paragraph
#   four-space indented lines   an example, shown as typed
#   blank line                  a new paragraph
# Run with -v version=X; everything the roff would read as a request is escaped.

function escape(s) {
    gsub(/\\/, "\\e", s)
    gsub(/-/, "\\-", s)
    return s
}

function inline(s,    out, i) {
    s = escape(s)
    out = ""
    while (match(s, /\*\*[^*]+\*\*/)) {
        out = out substr(s, 1, RSTART - 1) "\\fB" substr(s, RSTART + 2, RLENGTH - 4) "\\fR"
        s = substr(s, RSTART + RLENGTH)
    }
    s = out s
    out = ""
    while (match(s, /\*[^*]+\*/)) {
        out = out substr(s, 1, RSTART - 1) "\\fI" substr(s, RSTART + 1, RLENGTH - 2) "\\fR"
        s = substr(s, RSTART + RLENGTH)
    }
    s = out s
    if (s ~ /^[.']/) {
        s = "\\&" s
    }
    return s
}

# A text line waits one line: when ": text" follows, it was a term.
function flush() {
    if (pending != "") {
        if (pendingStartsParagraph) {
            print ".PP"
        }
        print inline(pending)
        pending = ""
    }
}

function endBlock() {
    flush()
    if (inExample) {
        print ".fi"
        print ".RE"
        inExample = 0
    }
}

NR == 1 && /^% / {
    split(substr($0, 3), title, " ")
    printf ".TH \"%s\" \"%s\" \"\" \"kibbo %s\" \"kibbo manual\"\n", toupper(title[1]), title[2], version
    next
}

/^    / {
    flush()
    if (!inExample) {
        print ".PP"
        print ".RS 4"
        print ".nf"
        inExample = 1
    }
    print inline(substr($0, 5))
    next
}

/^[ \t]*$/ { endBlock(); paragraph = 1; next }
/^## / { endBlock(); print ".SS " inline(substr($0, 4)); paragraph = 0; next }
/^# / { endBlock(); print ".SH " toupper(substr($0, 3)); paragraph = 0; next }

/^- / {
    endBlock()
    print ".IP \\(bu 2"
    print inline(substr($0, 3))
    paragraph = 0
    next
}

/^: / {
    if (pending != "") {
        print ".TP"
        print inline(pending)
        pending = ""
    }
    print inline(substr($0, 3))
    next
}

{
    endBlock()
    pending = $0
    pendingStartsParagraph = paragraph
    paragraph = 0
}

END { endBlock() }
