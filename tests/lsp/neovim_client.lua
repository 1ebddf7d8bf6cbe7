-- A real client of the server: Neovim (0.7), headless.  It opens a
-- description with a mistake, waits for the server's diagnostic, asks a
-- hover and a definition, and checks the answers; it also reads back the
-- highlighting groups the Vim syntax file gives.  ZELDB names the zeldb
-- program, FIXTURE the description, EDITORS the editors/ folder.
-- Prints "OK" and quits with status 0, or prints what failed and quits with 1.
local function fail(message)
  io.stdout:write('FAIL: ' .. message .. '\n')
  vim.cmd('cquit 1')
end

local function run()
  local file = os.getenv('FIXTURE')
  vim.opt.runtimepath:append(os.getenv('EDITORS') .. '/vim')
  vim.cmd('filetype on')
  vim.cmd('syntax on')
  vim.cmd('edit ' .. vim.fn.fnameescape(file))
  local buf = vim.api.nvim_get_current_buf()
  if vim.bo[buf].filetype ~= 'zdl' then return fail('filetype ' .. vim.bo[buf].filetype) end

  -- highlighting: line, column (1-based) and the group the syntax file gives there
  local groups = {
    {1, 1, 'zdlDeclaration'}, {1, 22, 'zdlNumber'}, {1, 29, 'zdlString'},
    {2, 22, 'zdlNumber'}, {3, 23, 'zdlKeyword'}, {3, 30, 'zdlParameter'},
    {4, 13, 'zdlReference'}, {5, 18, 'zdlComment'},
  }
  for _, g in ipairs(groups) do
    local name = vim.fn.synIDattr(vim.fn.synID(g[1], g[2], 1), 'name')
    if name ~= g[3] then
      return fail(('line %d column %d is %q, not %s'):format(g[1], g[2], name, g[3]))
    end
  end

  local id = vim.lsp.start_client({
    name = 'zeldb', cmd = {os.getenv('ZELDB'), 'lsp'}, root_dir = vim.fn.fnamemodify(file, ':h'),
  })
  if not id then return fail('the server did not start') end
  vim.lsp.buf_attach_client(buf, id)

  if not vim.wait(20000, function() return #vim.diagnostic.get(buf) > 0 end, 50) then
    return fail('no diagnostic came')
  end
  local d = vim.diagnostic.get(buf)[1]
  if d.lnum ~= 4 or d.col ~= 13 or d.message ~= "unknown name '@a5'; did you mean '@a4'?" then
    return fail(('diagnostic %d:%d %s'):format(d.lnum, d.col, d.message))
  end

  local uri = vim.uri_from_bufnr(buf)
  local function ask(method, line, character)
    local answers = vim.lsp.buf_request_sync(buf, method, {
      textDocument = {uri = uri}, position = {line = line, character = character},
    }, 20000)
    local answer = answers and answers[id]
    return answer and answer.result
  end
  local hover = ask('textDocument/hover', 1, 12)
  local text = hover and hover.contents and hover.contents.value or ''
  if not text:find('**key 0x1003** (drv) `paper_size`', 1, true) then
    return fail('hover: ' .. vim.inspect(hover))
  end
  local def = ask('textDocument/definition', 3, 14)
  local where = def and (def[1] or def)
  if not where or where.uri ~= uri or where.range.start.line ~= 1 or where.range.start.character ~= 4 then
    return fail('definition: ' .. vim.inspect(def))
  end
  vim.lsp.stop_client(id)
  io.stdout:write('OK\n')
  vim.cmd('qall!')
end

local ok, err = pcall(run)
if not ok then fail(tostring(err)) end
