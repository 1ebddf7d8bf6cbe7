" Vim syntax file for zeldb descriptions (.zdl): keywords, leaf kinds,
" parameters (i28, s1), numbers, texts, byte strings, @references and
" comments.  Install: see docs/editors.md.
if exists("b:current_syntax")
  finish
endif

syn keyword zdlDeclaration root const key def composite options paramset keyname param include
syn keyword zdlKeyword for top guarded guard switch case default printer locale unit
syn keyword zdlType int8 uint8 int16 uint16 int32 text bytes computed
syn match zdlParameter "\<[is]\d\+\>"
syn match zdlNumber "-\?\<\d\+\>"
syn match zdlNumber "\<0[xX]\x\+\>"
syn match zdlReference "@\h\w*"
syn region zdlString start=+"+ skip=+\\.+ end=+"+ end=+$+ oneline
syn region zdlBytes start=+<+ end=+>+ contains=zdlNumber
syn match zdlComment "#.*$" contains=@Spell

hi def link zdlDeclaration Statement
hi def link zdlKeyword Keyword
hi def link zdlType Type
hi def link zdlParameter Identifier
hi def link zdlNumber Number
hi def link zdlReference Function
hi def link zdlString String
hi def link zdlBytes Constant
hi def link zdlComment Comment

let b:current_syntax = "zdl"
