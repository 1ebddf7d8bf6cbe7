" zeldb descriptions: *.zdl
autocmd BufNewFile,BufRead *.zdl setfiletype zdl
