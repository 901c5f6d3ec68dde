#pragma once

// The debug benchmarks' game: a moving bar drawn into graph memory and
// copied to the screen, frame after frame, the keys read between frames.
inline const char *const BenchGame = "#include \"crash82.inc\"\n"
                                     "\t.db \"bench\",0\n"
                                     "\tld e,0\n"
                                     "frame:\tld hl,GRAPH_MEM\n"
                                     "\tld bc,768\n"
                                     "fill:\tld (hl),e\n"
                                     "\tinc hl\n"
                                     "\tdec bc\n"
                                     "\tld a,b\n"
                                     "\tor c\n"
                                     "\tjr nz,fill\n"
                                     "\tinc e\n"
                                     "\tpush de\n"
                                     "\tcall CR_GRBCopy\n"
                                     "\tcall GET_KEY\n"
                                     "\tpop de\n"
                                     "\tcp G_CLEAR\n"
                                     "\tjr nz,frame\n"
                                     "\tret\n";
