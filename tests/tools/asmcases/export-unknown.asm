; .export of a name that is no label
; error: 3: .export names no label: nothere
 .export nothere
